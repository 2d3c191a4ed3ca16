// Linking this object starts "debug.log" afresh before the entry point runs, as the quorlex
// program's log is specified to; programs and libraries that do not link it write no such file.

#include "log/Log.h"

namespace {

struct LogStart {
  LogStart() { OpenLogFile(); }
} logStart;

}  // namespace
