#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "command/ICommandLine.h"
#include "info/InfoCommand.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
  // Before any file opens, as for the packer and the view. A reader of standard output that
  // leaves ends the run by the pipe's signal, at once and quietly, as it ends cat: quorlex-info
  // writes no file that would need removing first.
  platform::PrepareStandardStreams(platform::LeavingReader::kEndsTheProcess);
  int status = info::kExitTrouble;
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    status = info::RunInfoCommand(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "quorlex-info: out of memory\n";
  }
  // The command has said a write that failed, with its reason; what is left to fail is the close.
  if (!std::cout) return status;
  return FinishRun("quorlex-info", status, std::cerr, info::kExitTrouble);
}
