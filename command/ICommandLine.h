#pragma once

#include <string>
#include <vector>

// Exit status of a run that wrote its output, or printed the help or the version.
inline constexpr int kExitOk = 0;
// Exit status when the input cannot be read or the output cannot be written (or, for the packer,
// the input cannot be packed).
inline constexpr int kExitFailed = 1;
// Exit status when the command line is not two paths, --help or --version.
inline constexpr int kExitUsage = 2;

// What the command line `program [in] [out]` of the packer and the view asks for. The options are
// --help and --version, either of which wins over everything else; "--" ends the options, and a
// lone "-" is a path. Anything else that starts with "-" is a usage error, as is any number of
// paths but two.
struct ICommandLine {
  enum class Request {
    kRun,         // in and out name the files
    kHelp,        // print the help on standard output, exit 0
    kVersion,     // print the name and version on standard output, exit 0
    kUsageError,  // print the usage on standard error, exit 2
  };

  // The command line of args, the arguments after the program name.
  static ICommandLine Parse(const std::vector<std::string>& args);

  Request request = Request::kUsageError;
  std::string in;
  std::string out;
};
