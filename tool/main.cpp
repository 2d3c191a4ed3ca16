#include "frame/Frame.h"
#include "tool/Quorlex.h"

int main(int argc, char* argv[]) {
  frame::Options options("quorlex");
  // "debug.log" was opened before main, as it must be, by the log's start that this program
  // links (log/LogStart.cpp, in tool/CMakeLists.txt); the frame checks that it was.
  options.debugLog = frame::DebugLog::kOpenedBeforeMain;
  // Every message is a line of the log, on the console and in "debug.log", and every run exits 0;
  // standard output is left to the exit, so that the decoder's system calls stay as they are.
  options.messages = frame::Messages::kLog;
  options.finish = frame::Finish::kLeaveStandardOutput;
  options.failedStatus = 0;
  // A write to a pipe whose reader has left fails, and the decode stops with a message.
  options.leavingReader = platform::LeavingReader::kFailsTheWrite;
  return frame::Run(options, argc, argv, RunQuorlex);
}
