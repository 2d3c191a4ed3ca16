#include "command/ICommandLine.h"

#include "command/IOptionLine.h"

ICommandLine ICommandLine::Parse(const std::vector<std::string>& args) {
  const IOptionLine options = IOptionLine::Parse(args, {});
  ICommandLine line;
  line.request = options.request;
  if (line.request == Request::kRun && options.paths.size() != 2)
    line.request = Request::kUsageError;
  if (line.request != Request::kRun) return line;
  line.in = options.paths[0];
  line.out = options.paths[1];
  return line;
}
