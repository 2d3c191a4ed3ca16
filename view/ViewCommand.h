#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "command/ICommandLine.h"

namespace view {

// Runs `quorlex-view [-f] [in] [other-in] [out.html]` on args (the arguments after the program
// name): writes the report of in, or of the differences of in and other-in, to out.html through a
// temporary file beside it, the help or version to out, the usage to err, and returns the exit
// status. A file that fails throws its IFileError, a failure inside the view an IException, for
// the program's frame to say.
int RunViewCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace view
