#include "command/ICommandLine.h"

#include "command/IOptionLine.h"
#include "command/NameText.h"
#include "platform/IFileError.h"

ICommandLine ICommandLine::Parse(const std::vector<std::string>& args) {
  const IOptionLine options = IOptionLine::Parse(args, {"-f", "--force"});
  ICommandLine line;
  line.request = options.request;
  line.force = options.Has("-f") || options.Has("--force");
  if (line.request == Request::kRun && options.paths.size() != 2)
    line.request = Request::kUsageError;
  // in and out stay empty unless exactly two paths came, which the indexing below relies on.
  if (line.request != Request::kRun) return line;
  line.in = options.paths[0];
  line.out = options.paths[1];
  return line;
}

std::string MessageName(const std::string& path, bool output) {
  if (path != "-") return QuotedName(path);
  return output ? "standard output" : "standard input";
}

std::string FileMessage(const char* program, const IFileError& error) {
  // A failure at a spool file of the layer's own names its directory, not the output.
  const std::string at = error.Place().empty() ? MessageName(error.Path(), error.IsOutput())
                                               : QuotedName(error.Place());
  return std::string(program) + ": " + at + ": " + error.Reason();
}
