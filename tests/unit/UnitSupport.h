#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "tests/support/Files.h"

// Helpers the unit tests share: byte strings, the tail of "debug.log" and standard output.
namespace unit_support {

// The bytes with the given values, 0 to 255 each.
std::string Bytes(std::initializer_list<int> values);

// Brings the log's nesting depth back to 0, whatever an earlier test left.
void ResetLogDepth();

// What the process-wide log appends to "debug.log" in the working directory from the moment this
// object is made; the log flushes every line, so the file is current at every call.
class LogTail {
 public:
  // Notes the log file's current size.
  LogTail();
  // The bytes written to "debug.log" since construction.
  std::string Appended() const;

 private:
  std::uintmax_t start_;
};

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
