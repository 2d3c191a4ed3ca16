#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/StandardStreams.h"

// The one frame of the four programs' runs, which each main calls with its choices named: the
// standard streams made safe before any file opens, whether the program writes "debug.log", how
// the failures that reach the frame are said (a file's IFileError, a stream's IException, running
// out of memory), the exit status of a failure, and the run's finish on standard output.
namespace frame {

// Whether the program writes "debug.log".
enum class DebugLog {
  // No "debug.log": the log has no file, and its console lines go to standard error. The frame
  // fails the run if the log's start was linked all the same.
  kNone,
  // "debug.log" in the working directory, opened before main runs by the log's start
  // (log/LogStart.cpp), which the program links, as the decoder's log must be opened: the frame
  // fails the run if it was not.
  kOpenedBeforeMain,
};

// How the frame says a failure.
enum class Messages {
  // One line "program: text" on standard error.
  kStandardError,
  // A line of the log, on the console and in "debug.log", as the decoder's messages are.
  kLog,
};

// What becomes of standard output at the end of the run.
enum class Finish {
  // Flushed and closed, so that a write or a close that fails there is said ("program: standard
  // output: reason") and fails the run; one closed at the start fails so ("Bad file descriptor")
  // once anything was written to it.
  kCloseStandardOutput,
  // Left to the process's exit, as the decoder leaves it: its exit status and its system calls
  // are fixed.
  kLeaveStandardOutput,
};

// A program's choices.
struct Options {
  // The program's name, which its messages start with.
  explicit Options(const char* name) : program(name) {}

  const char* program;
  DebugLog debugLog = DebugLog::kNone;
  Messages messages = Messages::kStandardError;
  Finish finish = Finish::kCloseStandardOutput;
  // What a write to a pipe whose reader has left does to the process.
  platform::LeavingReader leavingReader = platform::LeavingReader::kFailsTheWrite;
  // The exit status of a run that fails in a way the frame says.
  int failedStatus = 1;
};

// A program's command: runs the command line args (the arguments after the program name), with
// what it prints on out and its messages on err, and returns the exit status. A failure it does
// not say itself it throws: an IFileError, which names its file, an IException, std::bad_alloc.
using Command = int (*)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The decoder's command, which says every failure itself, over the command line as main has it.
using ArgvCommand = int (*)(int argc, const char* const* argv);

// Runs command on main's command line under options, on standard output and standard error, and
// returns the exit status for main to return.
int Run(const Options& options, int argc, char** argv, Command command);

// Runs the decoder's command under options, taking no memory and making no system call of its
// own on the way, so that the decoder's calls stay as they are.
int Run(const Options& options, int argc, char** argv, ArgvCommand command);

// What Run does between the start and the finish, for a test that runs a command in its own
// process: runs command on args, says on err each failure it throws, once, and returns the exit
// status, options.failedStatus for such a failure.
int RunCommand(const Options& options, Command command, const std::vector<std::string>& args,
               std::ostream& out, std::ostream& err);

}  // namespace frame
