#include "log/Log.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/TextOutput.h"

namespace {

constexpr int fileLevel = 5;
constexpr int consoleLevel = 2;
constexpr bool autoFlush = true;

constexpr std::size_t kMessageBufferSize = 8192;

const char* const kLogName = "debug.log";

std::FILE* logFile = nullptr;
// Set at the first write or flush of the log file that fails; the file is not written again.
bool logWriteFailed = false;
int logDepth = 0;
char messageBuffer[kMessageBufferSize];

// Frees what malloc gave.
struct FreeMemory {
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): pairs with the malloc of a long message
  void operator()(char* memory) const { std::free(memory); }
};

// Flushes the log file; false once a write or flush of it has failed.
bool FlushLog() {
  if (autoFlush && std::fflush(logFile) != 0) return false;
  return std::ferror(logFile) == 0;
}

// Writes one line to the log file; a write or flush that fails is said on the console once, so a
// trace cut short never passes for a whole one.
void WriteLogLine(const char* text) {
  for (int i = 0; i < logDepth; ++i) std::fputc('\t', logFile);
  bool written = FlushLog();
  if (written) {
    platform::WriteText(logFile, text);
    written = FlushLog();
  }
  if (written) {
    platform::WriteText(logFile, "\n");
    written = FlushLog();
  }
  if (!written) {
    logWriteFailed = true;
    platform::WriteConsoleLine("couldn't write log file (debug.log)");
  }
}

void CloseLog() {
  if (logFile == nullptr) return;
  platform::CloseText(logFile);
  logFile = nullptr;
}

// Every run starts "debug.log" afresh, before the entry point runs.
struct LogStart {
  LogStart() {
    try {
      logFile = platform::OpenTextForWriting(kLogName);
    } catch (...) {
      // Out of memory before main: the run goes on without a trace, and says so below.
      logFile = nullptr;
    }
    std::atexit(CloseLog);
    if (logFile == nullptr) LogError("couldn't open log file (%s)", kLogName);
  }
} logStart;

}  // namespace

void LogPrint(int level, const char* format, va_list args) {
  // Both thresholds are tested, so that either may be changed alone.
  // cppcheck-suppress knownConditionTrueFalse
  if (level > fileLevel && level > consoleLevel) return;

  va_list retry;
  va_copy(retry, args);
  const int needed = std::vsnprintf(messageBuffer, kMessageBufferSize, format, args);
  const char* text = messageBuffer;
  std::unique_ptr<char, FreeMemory> longText;  // only for messages the buffer cannot hold
  if (needed < 0) {
    messageBuffer[0] = '\0';
  } else if (static_cast<std::size_t>(needed) >= kMessageBufferSize) {
    // From malloc, which cannot throw: throwing needs memory too, and where even that is missing
    // the process would end (the standard library's nothrow new throws and catches inside). A
    // message that cannot be had is said as what stopped it.
    const std::size_t size = static_cast<std::size_t>(needed) + 1;
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): an allocation that cannot throw, as said above
    longText.reset(static_cast<char*>(std::malloc(size)));
    if (longText == nullptr) {
      text = "out of memory";
    } else {
      std::vsnprintf(longText.get(), size, format, retry);
      text = longText.get();
    }
  }
  va_end(retry);

  if (level <= fileLevel && logFile != nullptr && !logWriteFailed) WriteLogLine(text);
  if (level <= consoleLevel) platform::WriteConsoleLine(text);
}

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogPrint(kLogLevelError, format, args);
  va_end(args);
}

void LogMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogPrint(kLogLevelTrace, format, args);
  va_end(args);
}

void LogIndent() { ++logDepth; }

void LogOutdent() {
  if (logDepth > 0) --logDepth;
}

void AssertFailed(const char* sourceFile, int line, const char* text) {
  LogError("Assertion failed in %s (%d): %s", sourceFile, line, text);
  std::exit(1);
}
