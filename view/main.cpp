#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "command/ICommandLine.h"
#include "platform/StandardStreams.h"
#include "view/ViewCommand.h"

int main(int argc, char** argv) {
  // Before any file opens: no file of the program may take a closed standard descriptor's place.
  platform::PrepareStandardStreams();
  int status = kExitFailed;
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    status = view::RunViewCommand(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "quorlex-view: out of memory\n";
  }
  return FinishRun("quorlex-view", status, std::cerr);
}
