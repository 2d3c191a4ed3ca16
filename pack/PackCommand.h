#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pack {

// Exit status of a run that wrote its output.
inline constexpr int kExitOk = 0;
// Exit status when the input cannot be read or packed, or the output cannot be written.
inline constexpr int kExitFailed = 1;
// Exit status when the arguments are not exactly an input and an output path.
inline constexpr int kExitUsage = 2;

// Runs `quorlex-pack [in] [out]` on args (the arguments after the program name): packs the file
// in into the file out, prints any error as one line on console and returns the exit status.
int RunPackCommand(const std::vector<std::string>& args, std::ostream& console);

}  // namespace pack
