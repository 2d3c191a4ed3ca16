// Text output of the fuzz and replay builds: the log's file is a stream in memory and the console
// a string, with the same LF to CR LF translation as the platforms' text mode.

#include "fuzz/CapturedText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/TextOutput.h"

namespace {

// Plain pointers and sizes, so they are ready before the log's static initializer opens its file.
char* logBuffer = nullptr;
std::size_t logSize = 0;
std::FILE* logStream = nullptr;

std::string& Console() {
  static std::string text;
  return text;
}

// The text with every LF turned into CR LF.
std::string Translated(const char* text) {
  std::string out;
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at == '\n') out += '\r';
    out += *at;
  }
  return out;
}

}  // namespace

namespace platform {

std::FILE* OpenTextForWriting(const char* /*path*/) {
  if (logStream == nullptr) logStream = open_memstream(&logBuffer, &logSize);
  return logStream;
}

void CloseText(std::FILE* file) {
  if (file != logStream || logStream == nullptr) return;
  std::fclose(logStream);
  logStream = nullptr;
  std::free(logBuffer);  // NOLINT(cppcoreguidelines-no-malloc): open_memstream allocated it
  logBuffer = nullptr;
  logSize = 0;
}

void WriteText(std::FILE* file, const char* text) {
  const std::string out = Translated(text);
  std::fwrite(out.data(), 1, out.size(), file);
}

void WriteConsoleLine(const char* text) { Console() += Translated(text) + "\r\n"; }

}  // namespace platform

namespace fuzz_support {

std::string TakeLogText() {
  if (logStream == nullptr) return {};
  std::fflush(logStream);
  std::string text(logBuffer, logSize);
  std::fseek(logStream, 0, SEEK_SET);
  return text;
}

std::string TakeConsoleText() {
  std::string text;
  text.swap(Console());
  return text;
}

}  // namespace fuzz_support
