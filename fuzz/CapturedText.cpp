// Text output of the fuzz and replay builds: the log's file and the console are streams in
// memory, with the same LF to CR LF translation as the POSIX text output.

#include "fuzz/CapturedText.h"

#include <cstdio>
#include <cstdlib>

#include "platform/LineEnds.h"
#include "platform/TextLine.h"
#include "platform/TextOutput.h"

// The log's file: a stream in memory.
struct platform::TextFile {
  std::FILE* stream;
};

namespace {

// Plain pointers and sizes, so they are ready before the log's static initializer opens its file.
char* logBuffer = nullptr;
std::size_t logSize = 0;
platform::TextFile logFile{nullptr};

// The console, also a stream in memory.
char* consoleBuffer = nullptr;
std::size_t consoleSize = 0;
std::FILE* consoleStream = nullptr;

std::FILE* Console() {
  if (consoleStream == nullptr) consoleStream = open_memstream(&consoleBuffer, &consoleSize);
  return consoleStream;
}

// What stream holds since it was last taken; it then starts empty again. The buffer and size are
// those the stream updates on every flush.
std::string Take(std::FILE* stream, char* const& buffer, const std::size_t& size) {
  if (stream == nullptr) return {};
  std::fflush(stream);
  std::string text(buffer, size);
  std::fseek(stream, 0, SEEK_SET);
  return text;
}

}  // namespace

namespace platform {

TextFile* OpenTextForWriting(const char* /*path*/) {
  if (logFile.stream == nullptr) logFile.stream = open_memstream(&logBuffer, &logSize);
  return logFile.stream != nullptr ? &logFile : nullptr;
}

// The log in memory is no file of the run's, and starts empty.
bool TextFileIs(const TextFile* /*file*/, const char* /*path*/) { return false; }

bool EmptyText(TextFile* /*file*/) { return true; }

// cppcheck-suppress constParameter ; the signature is the text output's
void CloseText(TextFile* file) {
  if (file != &logFile || logFile.stream == nullptr) return;
  std::fclose(logFile.stream);
  logFile.stream = nullptr;
  std::free(logBuffer);  // NOLINT(cppcoreguidelines-no-malloc): open_memstream allocated it
  logBuffer = nullptr;
  logSize = 0;
}

bool WriteTextLine(TextFile* file, std::size_t depth, const char* text, std::size_t size) {
  auto write = [stream = file->stream](const char* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, stream) == count;
  };
  return WriteIndentation(depth, write) && WriteWithCrLfTo(text, size, write) && write("\r\n", 2);
}

// Every console line is captured, wherever the run would send it.
void SendConsoleToStandardError(bool /*toError*/) {}

void WriteConsoleLine(const char* text) {
  WriteWithCrLf(Console(), text);
  WriteWithCrLf(Console(), "\n");
}

}  // namespace platform

namespace fuzz_support {

std::string TakeLogText() { return Take(logFile.stream, logBuffer, logSize); }

std::string TakeConsoleText() { return Take(Console(), consoleBuffer, consoleSize); }

}  // namespace fuzz_support
