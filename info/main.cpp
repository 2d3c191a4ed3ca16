#include "frame/Frame.h"
#include "info/InfoCommand.h"

int main(int argc, char** argv) {
  frame::Options options("quorlex-info");
  // quorlex-info writes no "debug.log".
  options.debugLog = frame::DebugLog::kNone;
  // A reader of standard output that leaves ends the run by the pipe's signal, at once and
  // quietly, as it ends cat: quorlex-info writes no file that would need removing first.
  options.leavingReader = platform::LeavingReader::kEndsTheProcess;
  options.failedStatus = info::kExitTrouble;
  return frame::Run(options, argc, argv, info::RunInfoCommand);
}
