#include "command/ICommandLine.h"

ICommandLine ICommandLine::Parse(const std::vector<std::string>& args) {
  ICommandLine line;
  std::vector<std::string> paths;
  bool optionsEnd = false;
  bool badOption = false;
  for (const std::string& arg : args) {
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      paths.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--help") {
      line.request = Request::kHelp;
      return line;
    } else if (arg == "--version") {
      line.request = Request::kVersion;
      return line;
    } else {
      badOption = true;
    }
  }
  if (badOption || paths.size() != 2) return line;
  line.request = Request::kRun;
  line.in = paths[0];
  line.out = paths[1];
  return line;
}
