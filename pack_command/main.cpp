#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "command/ICommandLine.h"
#include "pack_command/PackCommand.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
  // Before any file opens: no file of the program may take a closed standard descriptor's place.
  platform::PrepareStandardStreams();
  int status = kExitFailed;
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    status = pack::RunPackCommand(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "quorlex-pack: out of memory\n";
  }
  return FinishRun("quorlex-pack", status, std::cerr);
}
