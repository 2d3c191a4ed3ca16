#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

// The absolute path of the index-th program named on the test program's command line, after
// the googletest options; ends the run with status 2 and a usage line if it was not given.
const std::string& ProgramPath(std::size_t index);

}  // namespace testing_support
