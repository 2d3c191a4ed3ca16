#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "command/ICommandLine.h"
#include "pack/Packer.h"

namespace pack {

// Runs the command line of IPackCommandLine on args (the arguments after the program name): packs
// the file in, or decodes it with -d (Unpack.h), into a temporary file beside out that replaces
// out once complete, or onto standard output; prints the help, the version or the listing of
// --all on out, the usage and the notes, refusals and failed decodes as lines on err, shows the
// progress line on a terminal, and returns the exit status. A file that fails throws its
// IFileError, a failure inside the packer its IException, for the program's frame to say.
int RunPackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pack
