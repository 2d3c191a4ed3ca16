#pragma once

#include "frame/Frame.h"

// The parts of the frame that both kinds of command share.
namespace frame {

// Starts a run under options: makes the standard streams safe, settles the log, and checks both
// against what the program linked (a log's start, a file opened before main). False, with the
// fault said, when they disagree: the program was built wrong, and must not run.
bool Start(const Options& options);

// Says text as options say the program's messages: "program: text" on standard error, or a line
// of the log.
void Say(const Options& options, const char* text);

}  // namespace frame
