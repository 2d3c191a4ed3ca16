#pragma once

#include <string>
#include <vector>

class IFileError;

// Exit status of a run that wrote its output, or printed the help or the version.
inline constexpr int kExitOk = 0;
// Exit status when the input cannot be read or the output cannot be written (or, for the packer,
// the input cannot be packed).
inline constexpr int kExitFailed = 1;
// Exit status when the command line is not two paths, --help or --version.
inline constexpr int kExitUsage = 2;

// What the command line `program [-f] [in] [out]` of the packer and the view asks for. The
// options are --help and --version, either of which wins over everything else, and -f or --force;
// "--" ends the options, and a lone "-" is a path (standard input or output). Anything else that
// starts with "-" is a usage error, as is any number of paths but two.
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
  // -f or --force: an existing output is replaced even where the program would keep it.
  bool force = false;
  std::string in;
  std::string out;
};

// The words a message gives path: "standard input" or "standard output" (as output says) for
// "-", the path as QuotedName shows it otherwise.
std::string MessageName(const std::string& path, bool output);

// The one-line message "program: name: reason" of a file error, name as MessageName gives the
// path of the file it is of; the error's own place, when it has one (a spool file's directory),
// stands for name, as QuotedName shows it.
std::string FileMessage(const char* program, const IFileError& error);
