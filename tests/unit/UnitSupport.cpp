#include "tests/unit/UnitSupport.h"

#include <system_error>

#include "log/Log.h"

namespace unit_support {

namespace {

// The log's file, in the working directory.
const char* const kLogName = "debug.log";
// Where a capture collects standard output, inside its own temporary directory.
const char* const kCaptureName = "stdout.txt";

}  // namespace

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

void ResetLogDepth() {
  // No test nests deeper than a handful of levels.
  for (int i = 0; i < 64; ++i) LogOutdent();
}

LogTail::LogTail() {
  std::error_code error;
  start_ = std::filesystem::file_size(kLogName, error);
  if (error) start_ = 0;
}

std::string LogTail::Appended() const {
  const std::string all = testing_support::ReadFileBytes(kLogName);
  if (all.size() < start_) return "<debug.log shrank>";
  return all.substr(static_cast<std::size_t>(start_));
}

StdoutRedirect::~StdoutRedirect() { Restore(); }

ConsoleCapture::ConsoleCapture() : redirect_(dir_ / kCaptureName) {}

std::string ConsoleCapture::Take() {
  redirect_.Restore();
  return testing_support::ReadFileBytes(dir_ / kCaptureName);
}

}  // namespace unit_support
