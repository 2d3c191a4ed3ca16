#include "log/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "log/LogFormat.h"
#include "platform/StandardStreams.h"
#include "platform/TextOutput.h"

namespace {

constexpr int fileLevel = 5;
constexpr int consoleLevel = 2;

constexpr std::size_t kMessageBufferSize = 8192;

const char* const kLogName = "debug.log";

platform::TextFile* logFile = nullptr;
// Whether lines go to the log file: it is open, settled as this run's own, and no write to it has
// failed; once off, the file is not written again.
bool logWritten = false;
// Whether OpenLogFile has tried to open the log file, and whether the log has been settled
// (LogStartRun's first call, the first line, or exit).
bool logOpened = false;
bool logStarted = false;
int logDepth = 0;
char messageBuffer[kMessageBufferSize];

void StartLog(const char* inPath, const char* outPath);

// Writes one line of length bytes to the log file in three flushes, the indentation, the text and
// the line end, so that a run that dies mid-line leaves all it had traced; a write that fails is
// said on the console once, so a trace cut short never passes for a whole one.
void WriteLogLine(const char* text, std::size_t length) {
  if (!platform::WriteTextLine(logFile, static_cast<std::size_t>(logDepth), text, length)) {
    logWritten = false;
    platform::WriteConsoleLine("couldn't write log file (debug.log)");
  }
}

void CloseLog() {
  // A run that logged nothing still starts "debug.log" afresh.
  if (!logStarted) StartLog(nullptr, nullptr);
  if (logFile == nullptr) return;
  platform::CloseText(logFile);
  logFile = nullptr;
}

// Whether the log file is one of the run's own files, which it must then leave as they are.
bool IsRunFile(const char* path) { return path != nullptr && platform::TextFileIs(logFile, path); }

// Settles the log once: emptied for this run, or kept as it is when it is the input or the output
// (its hold stays, so the sharing rules keep the run off it as before). A log that OpenLogFile
// never tried to open has no file and nothing to say.
void StartLog(const char* inPath, const char* outPath) {
  logStarted = true;
  logWritten = logFile != nullptr && !IsRunFile(inPath) && !IsRunFile(outPath) &&
               platform::EmptyText(logFile);
  if (!logWritten && logOpened) LogError("couldn't open log file (%s)", kLogName);
}

// Writes a formatted message of length bytes to the outputs its level reaches. Inline, so that
// the return from the last write of a trace line climbs one frame less.
inline void Output(int level, const char* text, std::size_t length) {
  if (!logStarted) StartLog(nullptr, nullptr);
  if (level <= fileLevel && logWritten) WriteLogLine(text, length);
  if (level <= consoleLevel) platform::WriteConsoleLine(text);
}

// Frees what malloc gave.
struct FreeMemory {
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): pairs with the malloc of a long message
  void operator()(char* memory) const { std::free(memory); }
};

// Formats a message through the C library, into the buffer or, when it cannot hold it, into
// memory of its own, and writes it; for any format the trace's formatter does not take.
void PrintFormatted(int level, const char* format, va_list args) {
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
  // A %c of a NUL ends the line there, as it ends the C string.
  Output(level, text, std::strlen(text));
}

}  // namespace

void LogStartRun(const char* inPath, const char* outPath) {
  platform::SendConsoleToStandardError(outPath != nullptr &&
                                       platform::NamesStandardOutput(outPath));
  if (!logStarted) StartLog(inPath, outPath);
}

void LogPrint(int level, const char* format, va_list args) {
  // Both thresholds are tested, so that either may be changed alone.
  // cppcheck-suppress knownConditionTrueFalse
  if (level > fileLevel && level > consoleLevel) return;

  // A file-only line that is one text of a known length, as every trace line is, goes out from
  // where it lies, neither copied nor measured: "%.*s" with the length and a text without a NUL
  // in it. The console takes C strings, so its lines are formatted.
  if (level > consoleLevel && format[0] == '%' && format[1] == '.' && format[2] == '*' &&
      format[3] == 's' && format[4] == '\0') {
    va_list copy;
    va_copy(copy, args);
    const int length = va_arg(copy, int);
    const char* text = va_arg(copy, const char*);
    va_end(copy);
    if (length >= 0 && text != nullptr) {
      Output(level, text, static_cast<std::size_t>(length));
      return;
    }
  }

  va_list fallback;
  va_copy(fallback, args);
  const int stored = FormatTraceText(messageBuffer, kMessageBufferSize, format, args);
  if (stored >= 0) {
    Output(level, messageBuffer, static_cast<std::size_t>(stored));
  } else {
    PrintFormatted(level, format, fallback);
  }
  va_end(fallback);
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

bool LogFileOpened() { return logOpened; }

void LogWithoutFile() {
  logStarted = true;
  logWritten = false;
  platform::SendConsoleToStandardError(true);
}

void OpenLogFile() {
  logOpened = true;
  try {
    logFile = platform::OpenTextForWriting(kLogName);
  } catch (...) {
    // Out of memory before main: the run goes on without a trace, and says so when it starts.
    logFile = nullptr;
  }
  // What the file held stays until the run's paths are known.
  std::atexit(CloseLog);
}
