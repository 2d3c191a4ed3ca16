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
// or as JSON Lines (--json), on out; every message is one line on err, naming a file as
// MessageName does. A FILE of "-" is standard input. A write to out that fails ends the run at
// once, said as "quorlex-info: standard output: reason" with the system's reason. Returns the
// exit status: 0, kExitTestFailed or kExitTrouble.
int RunInfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace info
