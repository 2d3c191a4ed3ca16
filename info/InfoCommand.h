#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace info {

// Exit status when -t finds a file that does not decode to its header's length.
inline constexpr int kExitTestFailed = 1;
// Exit status of a usage error or a file that cannot be read, and of output that cannot be
// written.
inline constexpr int kExitTrouble = 2;

// Runs `quorlex-info [options] FILE...` on args (the arguments after the program name): lists the
// files, tests them (-t, --test) or writes the token table of one (--tokens), as a table or TSV
// or as JSON Lines (--json), on out; a file that cannot be read is one line on err, naming it as
// MessageName does, and the run goes on with the next. A FILE of "-" is standard input. A write
// to out that fails ends the run at once: the IFileError of standard output is thrown, for the
// program's frame to say with the system's reason. Returns the exit status: 0, kExitTestFailed or
// kExitTrouble.
int RunInfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace info
