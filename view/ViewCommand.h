#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace view {

// Exit status of a run that wrote its report, or printed its help or version.
inline constexpr int kExitOk = 0;
// Exit status when the input cannot be read or the report cannot be written.
inline constexpr int kExitFailed = 1;
// Exit status when the command line is not two paths, --help or --version.
inline constexpr int kExitUsage = 2;

// Runs `quorlex-view [in] [out.html]` on args (the arguments after the program name): writes the
// report of in to out.html through a temporary file beside it, the help or version to out, any
// error as one line to err, and returns the exit status.
int RunViewCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace view
