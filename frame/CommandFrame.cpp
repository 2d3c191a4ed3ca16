#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "command/ICommandLine.h"
#include "frame/Frame.h"
#include "frame/Start.h"
#include "platform/IFileError.h"
#include "stream/IException.h"

// The frame of the commands that take their arguments as strings: the packer's, the view's and
// quorlex-info's. Each failure they throw is said here, once, with the system's reason.

namespace frame {
namespace {

// RunCommand, and whether the failure it said was standard output's, which the finish then does
// not say again.
int Guarded(const Options& options, Command command, const std::vector<std::string>& args,
            std::ostream& out, std::ostream& err, bool& saidStandardOutput) {
  try {
    return command(args, out, err);
  } catch (const IFileError& error) {
    saidStandardOutput = error.IsOutput() && error.Path() == "-" && error.Place().empty();
    err << FileMessage(options.program, error) << '\n';
  } catch (const IException& error) {
    err << options.program << ": internal error: " << error.description << '\n';
  } catch (const std::bad_alloc&) {
    // Every file has closed on the way here, and every temporary file is gone.
    err << options.program << ": out of memory\n";
  }
  return options.failedStatus;
}

// Ends a run of status: standard output, where the help, the version or the data went, is
// flushed and closed, and a failure of either is said, unless a failure of its own was said
// already, making the status failed.
int Finished(const Options& options, int status, bool saidStandardOutput) {
  if (options.finish == Finish::kLeaveStandardOutput) return status;
  std::cout.flush();
  if (platform::CloseStandardOutput() || saidStandardOutput) return status;
  const IFileError error = IFileError::LastSystemError().OfOutput("-");
  std::cerr << FileMessage(options.program, error) << '\n';
  return options.failedStatus;
}

}  // namespace

int RunCommand(const Options& options, Command command, const std::vector<std::string>& args,
               std::ostream& out, std::ostream& err) {
  bool saidStandardOutput = false;
  return Guarded(options, command, args, out, err, saidStandardOutput);
}

int Run(const Options& options, int argc, char** argv, Command command) {
  if (!Start(options)) return options.failedStatus;
  int status = options.failedStatus;
  bool saidStandardOutput = false;
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    status = Guarded(options, command, args, std::cout, std::cerr, saidStandardOutput);
  } catch (const std::bad_alloc&) {
    std::cerr << options.program << ": out of memory\n";
  }
  return Finished(options, status, saidStandardOutput);
}

}  // namespace frame
