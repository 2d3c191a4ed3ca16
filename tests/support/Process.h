#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// How long a child, or a test waiting for one, may take before the test calls it a hang: far
// beyond what any load makes of the slowest run, so only a real hang reaches it.
constexpr double kHangSeconds = 300;

// Where a child's standard input comes from.
enum class StdinFrom {
  kEmpty,  // an empty input: a pipe whose writing end is closed (NUL on Windows)
  kFile,   // the file ProcessOptions::stdinSource names
  kPipe,   // a pipe holding ProcessOptions::stdinSource, whose writing end is closed
};

// Where a child's standard error goes.
enum class StderrTo {
  kInherit,   // wherever the test's own goes
  kPipe,      // a pipe, collected into ProcessResult::stderrBytes
  kTerminal,  // a new pseudo-terminal, collected the same way (only where HostIsPosix())
};

// Holds back the children started with it until it opens, then lets them all go at once, so that
// they start the program at the same instant (a pipe on POSIX hosts, an event on Windows).
class StartGate final {
 public:
  StartGate();
  ~StartGate();
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;

  // Releases every child waiting, and lets any later one through at once.
  void Open();

  struct Host;
  Host& GetHost() const { return *host_; }

 private:
  std::unique_ptr<Host> host_;
};

// The ids of the unprivileged user nobody and its group nogroup, as Debian numbers them: a child
// may run as them without a look at the user database.
constexpr long kNobody = 65534;

// The most a child may write into any one file unless a test says otherwise: far beyond what any
// program under test writes, yet small enough that a runaway one cannot fill the disk.
constexpr std::uint64_t kDefaultFileSizeLimit = std::uint64_t{1} << 30;

// Standard output is read to its end.
constexpr std::size_t kReadAll = std::numeric_limits<std::size_t>::max();

// A device of the machine that a child sees in place of a file of the test's own, so that a
// program under test is handed the test's path and never the device's (ProcessOptions::devices).
struct DeviceAt {
  std::string device;  // the machine's device, such as /dev/full
  std::string path;    // the file the child sees it at, in the test's own directory
};

// Why a child here cannot see device at a file of the test's own, or empty when it can: that
// takes a POSIX host that has the device, where the test runs as root or may make a user
// namespace, and may mount in a mount namespace of its own.
std::string WhyNoDevice(const std::string& device);

// How a child is started. The defaults give it an empty standard input, standard output and
// standard error on pipes that are read to the end, no limits but kDefaultFileSizeLimit.
struct ProcessOptions {
  StdinFrom stdinFrom = StdinFrom::kEmpty;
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
  // The largest file the child may write (RLIMIT_FSIZE), 0 for no cap. Its first write past the
  // cap fails, for the programs of this project, which ignore SIGXFSZ; any other child it ends at
  // once, and RunProcess then throws, saying so. Windows has no such cap, so there a run is not
  // capped.
  std::uint64_t fileSizeLimit = kDefaultFileSizeLimit;
  // A descriptor of the test's own that the child gets as its standard output, open file, offset
  // and append mode included, instead of a pipe (stdoutBytes stays empty); -1 for the pipe. Only
  // where HostIsPosix().
  int stdoutDescriptor = -1;
  // Devices the child sees, each at its path, which is made as an empty file if missing: bound
  // there in a mount namespace of the child's own, so that a faulty program that replaced, renamed
  // or removed it would meet a mount point (EBUSY), never the machine's device. Only where
  // WhyNoDevice is empty for each.
  std::vector<DeviceAt> devices;
  // A file the child opens for writing as its standard output once its devices are in place
  // (one of them, for a full standard output), instead of a pipe; empty for the pipe. Only where
  // HostIsPosix().
  std::string stdoutPath;
  // The user and group id the child runs as, with no other group, such as kNobody; -1 for the
  // test's own. Only where HostIsPosix() and the test runs as root.
  long userId = -1;
  // Variables set in the child's environment, "NAME=value" each, over those it inherits.
  std::vector<std::string> environment;
  // When set, the child waits at this gate before its program starts.
  StartGate* startGate = nullptr;
  // When set, called with the child's process id once the child exists (waiting at its gate, if
  // it has one).
  std::function<void(long processId)> onStarted;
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
// std::runtime_error, saying which step failed and why, when the child cannot be set up or the
// program cannot be started (one that the addressSpaceLimit leaves no room to start exits 127
// instead), and when it wrote past its fileSizeLimit.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, const ProcessOptions& options = {});

// Runs body in a child process that sees each of devices at its path, as a child that RunProcess
// starts with them does, for a test of the file layer in its own process on a device; returns
// what body returned (0 to 125; 125 when it threw). Throws std::runtime_error when the child
// cannot be set up. Only where WhyNoDevice is empty for each device.
int RunWithDevices(const std::vector<DeviceAt>& devices, const std::function<int()>& body);

// Whether the test runs as root, so that a child may run as another user (ProcessOptions::userId).
bool RunsAsRoot();

// Whether the children of these tests start through QUORLEX_TEST_EMULATOR, and whether that is
// valgrind.
bool UnderEmulator();
bool UnderValgrind();

}  // namespace testing_support
