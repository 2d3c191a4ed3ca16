#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace testing_support {

// How long a child, or a test waiting for one, may take before the test calls it a hang: far
// beyond what any load makes of the slowest run, so only a real hang reaches it.
constexpr double kHangSeconds = 300;

// Where a child's standard input comes from.
enum class StdinFrom {
  kNull,  // the null device: an empty input
  kFile,  // the file ProcessOptions::stdinSource names
  kPipe,  // a pipe holding ProcessOptions::stdinSource, whose writing end is closed
};

// Where a child's standard error goes.
enum class StderrTo {
  kInherit,   // wherever the test's own goes
  kPipe,      // a pipe, collected into ProcessResult::stderrBytes
  kTerminal,  // a new pseudo-terminal, collected the same way (only where HostIsPosix())
};

// Standard output is read to its end.
constexpr std::size_t kReadAll = std::numeric_limits<std::size_t>::max();

// How a child is started. The defaults give it an empty standard input, standard output and
// standard error on pipes that are read to the end, and no limits.
struct ProcessOptions {
  StdinFrom stdinFrom = StdinFrom::kNull;
  // The file's path (absolute, or relative to the test's working directory) for kFile; the bytes,
  // at most 4 KiB so that they fit in the pipe before the child starts, for kPipe.
  std::string stdinSource;
  StderrTo stderrTo = StderrTo::kPipe;
  // The bytes of standard output the test takes before it closes its end of the pipe, as
  // "| head -c N" does; 0 closes it before the child starts, so the reader has gone.
  std::size_t stdoutReadLimit = kReadAll;
  // Standard descriptors (0, 1, 2) the child starts with closed, after the others are set up;
  // only where HostIsPosix().
  std::vector<int> closedDescriptors;
  // The child's address-space limit in bytes (RLIMIT_AS), 0 for none; only where HostIsPosix().
  std::uint64_t addressSpaceLimit = 0;
  // Seconds after which the child is killed and the run counts as timed out; 0 waits for ever.
  double timeoutSeconds = 0;
};

// What a finished child process left behind.
struct ProcessResult {
  int exitStatus = -1;      // the exit status, or -1 when the process did not exit normally
  int signal = 0;           // the signal that ended it (POSIX hosts), or 0
  bool timedOut = false;    // true when it was killed at ProcessOptions::timeoutSeconds
  std::string stdoutBytes;  // what the test read of its standard output, byte for byte
  std::string stderrBytes;  // its standard error, when that went to a pipe or a terminal
};

// Whether the tests run on a POSIX host, where the options marked so above work; elsewhere
// RunProcess refuses them by throwing.
bool HostIsPosix();

// Runs program with args (passed unchanged, no shell) in workDir as options say, and waits for
// it. Where the environment variable QUORLEX_TEST_EMULATOR names a command (a POSIX build for
// another machine, or valgrind), the program is started through that command. Throws
// std::runtime_error when the child cannot be set up.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, const ProcessOptions& options = {});

// Whether the children of these tests start through QUORLEX_TEST_EMULATOR, and whether that is
// valgrind.
bool UnderEmulator();
bool UnderValgrind();

}  // namespace testing_support
