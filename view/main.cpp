#include "command/ICommandLine.h"
#include "frame/Frame.h"
#include "view/ViewCommand.h"

int main(int argc, char** argv) {
  frame::Options options("quorlex-view");
  // The view writes no "debug.log": the lines of the trace it shows are in the report.
  options.debugLog = frame::DebugLog::kNone;
  // A reader of standard output that leaves fails the write, which is said, and the temporary
  // file goes.
  options.leavingReader = platform::LeavingReader::kFailsTheWrite;
  options.failedStatus = kExitFailed;
  return frame::Run(options, argc, argv, view::RunViewCommand);
}
