#pragma once

#include <cstdarg>

// Lets the compiler check every format string against its arguments. The rules are those of the
// C99 formatting the log uses on every host (for GCC, plain "printf" would mean the older
// Microsoft rules when building for Windows). Clang knows no "gnu_printf" and checks "printf" by
// the C99 rules.
#if defined(__clang__)
#define QUORLEX_PRINTF_RULES printf
#else
#define QUORLEX_PRINTF_RULES gnu_printf
#endif
#define QUORLEX_PRINTF(formatIndex, firstArg) \
  __attribute__((format(QUORLEX_PRINTF_RULES, formatIndex, firstArg)))

// The log is process-wide. It writes to "debug.log" once OpenLogFile has opened it: a program
// that links quorlex_log_start (log/LogStart.cpp) does that in a static initializer before main
// runs, as the quorlex program must; a program that writes no "debug.log" says so at its start
// with LogWithoutFile, and its log has no file. The program's frame (frame/Frame.h) makes that
// choice in main and checks it against what was linked. LogStartRun settles an opened log. The
// program also links one of the text outputs of platform/TextOutput.h, which decides where the
// lines really go: the host's, or a test's capture.

// Opens "debug.log" in the working directory for writing without emptying it yet (LogStartRun
// does, once the run's paths are known), and has it closed at exit; when it cannot be opened, the
// log goes on without a file, and says "couldn't open log file (debug.log)" as an error when it
// is settled. Called once, before anything is logged.
void OpenLogFile();

// Whether OpenLogFile has been called, as the log's start does before main in a program that links
// it.
bool LogFileOpened();

// Settles the log of a program that writes no "debug.log", before anything is logged: it has no
// file, and its console lines (an internal assertion's) go to standard error, off the program's
// output. Called instead of OpenLogFile.
void LogWithoutFile();

// Level of error messages: they reach the log file and the console.
inline constexpr int kLogLevelError = 0;

// Level of trace messages: they reach the log file only.
inline constexpr int kLogLevelTrace = 3;

// Starts the log for a run that reads inPath and writes outPath (either may be null). The first
// call in the process settles a "debug.log" that OpenLogFile opened: it is emptied, unless it is
// one of those two files (under any name or link), which then keeps its bytes and the log's hold
// while nothing is traced; "couldn't open log file (debug.log)" goes to the console then, and
// whenever OpenLogFile could not open it. Every call sends the console to standard error when
// outPath names standard output (the run's data goes there), and to standard output otherwise. A
// program that never calls it has the log settled as by LogStartRun(nullptr, nullptr) at its first
// line, or at exit.
void LogStartRun(const char* inPath, const char* outPath);

// Formats a message once and writes it as one line to "debug.log" (indented by the depth) if
// level <= 5 and to standard output if level <= 2; does nothing at all for other levels. The
// format "%.*s" writes its text as it is, so the text must hold no NUL within its length.
void LogPrint(int level, const char* format, va_list args) QUORLEX_PRINTF(2, 0);

// Logs at the error level.
void LogError(const char* format, ...) QUORLEX_PRINTF(1, 2);

// Logs at the trace level.
void LogMessage(const char* format, ...) QUORLEX_PRINTF(1, 2);

// Indents later log-file lines by one more tab.
void LogIndent();

// Indents later log-file lines by one tab less, never below none.
void LogOutdent();

// Logs "Assertion failed in <sourceFile> (<line>): <text>" as an error and exits with status 1.
[[noreturn]] void AssertFailed(const char* sourceFile, int line, const char* text);

// Ends the process through AssertFailed unless condition holds; the message is logged as the
// quoted literal it is written as.
#define QUORLEX_ASSERT(condition, message) \
  ((condition) ? static_cast<void>(0) : AssertFailed(__FILE__, __LINE__, #message))
