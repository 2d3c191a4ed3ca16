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
// runs, as the quorlex program does; any other program's log has no file, and its lines go to the
// console alone, by their level. The program also links one of the text outputs of
// platform/TextOutput.h, which decides where the lines really go.

// Opens "debug.log" in the working directory for writing, truncating it, and has it closed at
// exit; when it cannot be opened, logs "couldn't open log file (debug.log)" as an error and the
// log goes on without a file. Called once, before anything is logged.
void OpenLogFile();

// Level of error messages: they reach the log file and the console.
inline constexpr int kLogLevelError = 0;

// Level of trace messages: they reach the log file only.
inline constexpr int kLogLevelTrace = 3;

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
