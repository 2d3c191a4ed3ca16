#include "frame/Frame.h"

#include <cstdio>
#include <new>

#include "frame/Start.h"
#include "log/Log.h"

// The start every run shares, and the decoder's frame. Nothing here takes memory or makes a
// system call where the decoder's run would not: its streams were made safe when its log opened
// before main, so their preparation here only reads what was done.

namespace frame {

bool Start(const Options& options) {
  const platform::LeavingReader reader = platform::PrepareStandardStreams(options.leavingReader);
  const bool opened = LogFileOpened();
  if (options.debugLog == DebugLog::kNone && !opened) LogWithoutFile();
  const char* fault = nullptr;
  if (options.debugLog == DebugLog::kOpenedBeforeMain && !opened) {
    fault = "internal error: the log's start is not linked, so \"debug.log\" was not opened";
  } else if (options.debugLog == DebugLog::kNone && opened) {
    fault = "internal error: the log's start is linked, so \"debug.log\" was opened";
  } else if (reader != options.leavingReader) {
    fault = "internal error: a file opened before main made the standard streams safe otherwise";
  }
  if (fault == nullptr) return true;
  Say(options, fault);
  return false;
}

void Say(const Options& options, const char* text) {
  if (options.messages == Messages::kLog) {
    LogError("%s", text);
  } else {
    std::fprintf(stderr, "%s: %s\n", options.program, text);
  }
}

int Run(const Options& options, int argc, char** argv, ArgvCommand command) {
  if (options.finish != Finish::kLeaveStandardOutput) {
    Say(options, "internal error: the decoder's frame leaves standard output to the exit");
    return options.failedStatus;
  }
  if (!Start(options)) return options.failedStatus;
  try {
    return command(argc, argv);
  } catch (const std::bad_alloc&) {
    // What the command held has gone on the way here; the message needs no memory of its own.
    Say(options, "out of memory");
  }
  return options.failedStatus;
}

}  // namespace frame
