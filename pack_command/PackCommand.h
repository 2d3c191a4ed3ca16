#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "command/ICommandLine.h"
#include "pack/Packer.h"

namespace pack {

// Runs `quorlex-pack [in] [out]` on args (the arguments after the program name): packs the file
// in into a temporary file beside out that replaces out once complete, prints the help or the
// version on out, the usage and the outcome's notes and refusals as lines on err, shows the
// progress line on a terminal, and returns the exit status. A file that fails throws its
// IFileError, a failure inside the packer its IException, for the program's frame to say.
int RunPackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pack
