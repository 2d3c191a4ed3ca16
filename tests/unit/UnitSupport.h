#pragma once

#include <filesystem>
#include <string>

#include "tests/support/Files.h"

// Helpers the unit tests share: standard output, redirected and captured.
namespace unit_support {

// Sends standard output to file, opened in text mode like the console it replaces, until
// Restore or destruction. A process that exits without restoring flushes its output into file.
class StdoutRedirect {
 public:
  // Flushes standard output, then points it at file (created or truncated); throws on failure.
  explicit StdoutRedirect(const std::filesystem::path& file);
  // Restores standard output.
  ~StdoutRedirect();
  StdoutRedirect(const StdoutRedirect&) = delete;
  StdoutRedirect& operator=(const StdoutRedirect&) = delete;

  // Flushes standard output into the file and points it back where it was; later calls do
  // nothing.
  void Restore();

 private:
  int saved_ = -1;
};

// Collects every byte written to standard output from construction until Take, exactly as it
// reaches the console (line ends included).
class ConsoleCapture {
 public:
  // Starts collecting.
  ConsoleCapture();
  // Stops collecting and returns what was written.
  std::string Take();

 private:
  testing_support::TempDir dir_;
  StdoutRedirect redirect_;
};

}  // namespace unit_support
