// Linking this object opens "debug.log" before the entry point runs, as the quorlex program's log
// must be opened: before anything of the run, its command line included. A program that links it
// says so in its main (frame::DebugLog::kOpenedBeforeMain), and its frame checks that the log was
// opened; a program that does not link it writes no such file.

#include "log/Log.h"

namespace {

struct LogStart {
  LogStart() { OpenLogFile(); }
} logStart;

}  // namespace
