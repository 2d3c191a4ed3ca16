#include "tests/support/LogTail.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "log/Log.h"

namespace testing_support {
namespace {

// The log's file, in the working directory.
const char* const kLogName = "debug.log";

}  // namespace

LogTail::LogTail() {
  // The log is emptied when it starts, so it starts before its size is taken.
  LogStartRun(nullptr, nullptr);
  std::error_code error;
  start_ = std::filesystem::file_size(kLogName, error);
  if (error) start_ = 0;
}

std::string LogTail::Appended() const {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(kLogName, error);
  if (error) return "<no debug.log>";
  if (size < start_) return "<debug.log shrank>";
  // Only the tail is read, so a log that grows over thousands of decodes costs no more per call.
  std::ifstream in(kLogName, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(start_));
  if (!in) return "<no debug.log>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ResetLogDepth() {
  // No caller nests deeper than a handful of levels.
  for (int i = 0; i < 64; ++i) LogOutdent();
}

}  // namespace testing_support
