#include "command/ICommandLine.h"
#include "frame/Frame.h"
#include "pack_command/PackCommand.h"

int main(int argc, char** argv) {
  frame::Options options("quorlex-pack");
  // The packer writes no "debug.log".
  options.debugLog = frame::DebugLog::kNone;
  // A reader of standard output that leaves fails the write, which is said, and the temporary
  // file goes.
  options.leavingReader = platform::LeavingReader::kFailsTheWrite;
  options.failedStatus = kExitFailed;
  return frame::Run(options, argc, argv, pack::RunPackCommand);
}
