#include <stdexcept>

#include "tests/support/Terminal.h"

namespace testing_support {

// A console cannot be made for a child of the test runner here.
bool CanRunWithTerminal() { return false; }

ErrorStreamRun RunWithErrorStream(const std::string& /*program*/,
                                  const std::vector<std::string>& /*args*/,
                                  const std::string& /*workDir*/, bool /*terminal*/) {
  throw std::runtime_error("no terminal or error stream capture on this host");
}

}  // namespace testing_support
