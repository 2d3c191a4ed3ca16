#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "pack/Packer.h"

namespace pack {

// Exit status of a run that wrote its output, or printed the help or the version.
inline constexpr int kExitOk = 0;
// Exit status when the input cannot be read or packed, or the output cannot be written.
inline constexpr int kExitFailed = 1;
// Exit status when the arguments are not exactly an input and an output path, or hold an
// option other than --help and --version.
inline constexpr int kExitUsage = 2;

// Runs `quorlex-pack [in] [out]` on args (the arguments after the program name): packs the file
// in into a temporary file beside out that replaces out once complete, prints the help or the
// version on out, every message as one line on err, shows the progress line on a terminal, and
// returns the exit status.
int RunPackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pack
