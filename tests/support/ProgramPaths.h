#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

// The index-th argument of the test program's command line after the googletest options, as
// given; ends the run with status 2 and a usage line if it was not given.
const std::string& Argument(std::size_t index);

// The absolute path of the program named by Argument(index), with the same usage ending.
const std::string& ProgramPath(std::size_t index);

}  // namespace testing_support
