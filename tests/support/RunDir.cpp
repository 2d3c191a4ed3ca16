/*
 * Looks the program up by its command-line index and runs it with this directory as working
 * directory.
 */
#include "tests/support/RunDir.h"

#include "tests/support/ProgramPaths.h"

namespace testing_support {

ProcessResult RunDir::Run(const std::vector<std::string>& args, const ProcessOptions& options,
                          std::size_t program) const {
  return RunProcess(ProgramPath(program), args, Path().string(), options);
}

}  // namespace testing_support
