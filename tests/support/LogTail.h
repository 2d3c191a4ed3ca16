#pragma once

#include <cstdint>
#include <string>

// The process-wide log as in-process tests see it: what it appended to "debug.log" in the working
// directory, and its nesting depth.
namespace testing_support {

// What the log appends to "debug.log" from the moment this object is made; the log flushes every
// line, so the file is current at every call.
class LogTail final {
 public:
  // Notes the log file's current size.
  LogTail();
  // The bytes appended to "debug.log" since construction.
  std::string Appended() const;

 private:
  std::uintmax_t start_ = 0;
};

// Brings the log's nesting depth back to 0, whatever came before.
void ResetLogDepth();

}  // namespace testing_support
