#include <iostream>
#include <string>
#include <vector>

#include "info/InfoCommand.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return info::RunInfoCommand(args, std::cout, std::cerr);
}
