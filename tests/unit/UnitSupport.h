#pragma once

#include <filesystem>
#include <string>

#include "tests/support/Files.h"

// Helpers the unit tests share: standard output, redirected and captured, and standard error on a
// terminal.
namespace unit_support {

// Sends standard output to file, opened in text mode like the console it replaces, until
// Restore or destruction. A process that exits without restoring flushes its output into file.
class StdoutRedirect final {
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
class ConsoleCapture final {
 public:
  // Starts collecting.
  ConsoleCapture();
  // Stops collecting and returns what was written.
  std::string Take();

 private:
  testing_support::TempDir dir_;
  StdoutRedirect redirect_;
};

// Puts standard error on a new pseudo-terminal until destruction, where the host can make one;
// what is written there is discarded.
class StderrOnTerminal final {
 public:
  StderrOnTerminal();
  ~StderrOnTerminal();
  StderrOnTerminal(const StderrOnTerminal&) = delete;
  StderrOnTerminal& operator=(const StderrOnTerminal&) = delete;

  // Whether standard error is on the terminal now; false where the host cannot make one.
  bool Available() const { return saved_ >= 0; }

  // Waits up to seconds for something written to the terminal and takes it; whether it came.
  bool AwaitOutput(double seconds) const;

 private:
  int saved_ = -1;
  int terminal_ = -1;
};

}  // namespace unit_support
