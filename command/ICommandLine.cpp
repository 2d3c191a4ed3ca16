#include "command/ICommandLine.h"

#include <iostream>

#include "platform/IFileError.h"
#include "platform/StandardStreams.h"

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
    } else if (arg == "-f" || arg == "--force") {
      line.force = true;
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

std::string MessageName(const std::string& path, bool output) {
  if (path != "-") return path;
  return output ? "standard output" : "standard input";
}

std::string FileMessage(const char* program, const std::string& name, const IFileError& error) {
  return std::string(program) + ": " + name + ": " + error.Reason();
}

int FinishRun(const char* program, int status, std::ostream& err) {
  std::cout.flush();
  if (platform::CloseStandardOutput()) return status;
  err << FileMessage(program, "standard output", IFileError::LastSystemError()) << '\n';
  return kExitFailed;
}
