#pragma once

#include <string>
#include <vector>

namespace testing_support {

// What a finished child process left on its standard output and standard error.
struct ErrorStreamRun {
  int exitStatus = -1;      // the exit status, or -1 when the process did not exit normally
  std::string stdoutBytes;  // everything it wrote to standard output
  std::string stderrBytes;  // everything it wrote to standard error, terminal or pipe
};

// Whether this host's tests can give a program a terminal as its standard error.
bool CanRunWithTerminal();

// Runs program with args in workDir as RunProcess does, with standard error on a new
// pseudo-terminal when terminal is true (CanRunWithTerminal() must hold) and on a pipe
// otherwise, and collects both outputs.
ErrorStreamRun RunWithErrorStream(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& workDir, bool terminal);

}  // namespace testing_support
