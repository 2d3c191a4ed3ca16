/*
 * Sorts the arguments into paths and known options in one left-to-right pass that also settles the
 * request.
 */
#include "command/IOptionLine.h"

#include <algorithm>

IOptionLine IOptionLine::Parse(const std::vector<std::string>& args,
                               const std::vector<std::string>& known) {
  IOptionLine line;
  bool optionsEnd = false;
  bool badOption = false;
  for (const std::string& arg : args) {
    // A lone "-" and an empty argument are too short for an option, so they count as paths.
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      line.paths.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--help") {
      line.request = ICommandLine::Request::kHelp;
      return line;
    } else if (arg == "--version") {
      line.request = ICommandLine::Request::kVersion;
      return line;
    } else if (std::find(known.begin(), known.end(), arg) != known.end()) {
      line.options.push_back(arg);
    } else {
      // The scan goes on, because a later --help or --version still wins.
      badOption = true;
    }
  }
  if (!badOption) line.request = ICommandLine::Request::kRun;
  return line;
}

bool IOptionLine::Has(const std::string& option) const {
  return std::find(options.begin(), options.end(), option) != options.end();
}
