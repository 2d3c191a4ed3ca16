#pragma once

#include <string>
#include <vector>

namespace testing_support {

// What a finished child process left behind.
struct ProcessResult {
  int exitStatus = -1;      // the exit status, or -1 when the process did not exit normally
  std::string stdoutBytes;  // everything it wrote to standard output, byte for byte
  std::string stderrBytes;  // everything it wrote to standard error, byte for byte
};

// Runs program with args (passed unchanged, no shell) in workDir, with standard input empty,
// and waits for it. Where the environment variable QUORLEX_TEST_EMULATOR names a command (a
// POSIX build for another machine), the program is started through that command.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir);

}  // namespace testing_support
