#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/support/Files.h"
#include "tests/support/Process.h"

namespace testing_support {

namespace {

// The words of the emulator that starts programs of the target, or none for a native build: a
// program under qemu-user cannot start another one of its kind by itself.
std::vector<std::string> EmulatorWords() {
  std::vector<std::string> words;
  const char* emulator = std::getenv("QUORLEX_TEST_EMULATOR");
  if (emulator == nullptr) return words;
  std::istringstream split(emulator);
  for (std::string word; split >> word;) words.push_back(word);
  return words;
}

// A descriptor of the test's that closes when it goes out of scope. Every one is close-on-exec,
// so that the child of one run, started while another run's pipes are open in another thread,
// never holds them.
class Fd final {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Makes a close-on-exec pipe into readEnd and writeEnd.
void MakePipe(Fd& readEnd, Fd& writeEnd) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  readEnd.Reset(ends[0]);
  writeEnd.Reset(ends[1]);
}

// Appends what fd has to bytes, at most limit bytes in all; false once it has nothing more (its
// end, a terminal whose other side has closed, or the limit reached).
bool Drain(int fd, std::string& bytes, std::size_t limit) {
  char chunk[4096];
  const std::size_t want = std::min(sizeof chunk, limit - bytes.size());
  const ssize_t got = read(fd, chunk, want);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) return false;
  bytes.append(chunk, static_cast<std::size_t>(got));
  return bytes.size() < limit;
}

// In the child, between fork and exec: only calls that are safe there. Puts fd on target, or
// leaves target as it is when fd is negative.
bool Place(int fd, int target) { return fd < 0 || dup2(fd, target) >= 0; }

// In the child: a session of its own, so the terminal becomes the child's and not this
// process's, then the terminal opened; -1 on failure.
int OpenAsOwnTerminal(const char* name) { return setsid() < 0 ? -1 : open(name, O_RDWR); }

// The step of a child's set-up that failed, which it reports before it ends.
enum class Step : int {
  kTerminal,
  kStreams,
  kDevices,
  kDirectory,
  kStandardOutput,
  kUser,
  kFileSizeLimit,
  kAddressSpaceLimit,
  kStart,
};

const char* StepText(Step step) {
  switch (step) {
    case Step::kTerminal:
      return "opening its terminal";
    case Step::kStreams:
      return "placing its standard streams";
    case Step::kDevices:
      return "mounting its devices in a namespace of its own";
    case Step::kDirectory:
      return "entering its working directory";
    case Step::kStandardOutput:
      return "opening its standard output";
    case Step::kUser:
      return "becoming another user";
    case Step::kFileSizeLimit:
      return "capping what it writes";
    case Step::kAddressSpaceLimit:
      return "limiting its address space";
    case Step::kStart:
      return "starting the program";
  }
  return "its set-up";
}

// What a child tells the test of a step that failed, through a close-on-exec pipe that an exec
// closes: read to its end, nothing means the program started.
struct Fault {
  Step step;
  int error;
};

// In the child: reports step as failed with errno and ends the child.
[[noreturn]] void Fail(int report, Step step) {
  const Fault fault{step, errno};
  (void)!write(report, &fault, sizeof fault);
  _exit(127);
}

// Whether the child reported a fault through report, read once the child has gone, into fault.
// The read never waits: what the child wrote is there by then, and a child of another run that
// has not started its program yet may hold the writing end still.
bool ReadFault(int report, Fault& fault) {
  const int status = fcntl(report, F_GETFL);
  if (status != -1) (void)fcntl(report, F_SETFL, status | O_NONBLOCK);
  ssize_t got = 0;
  do {
    got = read(report, &fault, sizeof fault);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof fault);
}

// Writes text to the file at path, as the user namespace's maps are written; false on failure.
bool WriteSmallFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int error = errno;
  close(fd);
  errno = error;
  return written;
}

// What a child needs to see its devices, made before the fork, so that the child itself only
// calls the system.
class DevicePlan final {
 public:
  explicit DevicePlan(std::vector<DeviceAt> devices)
      : root_(geteuid() == 0),
        uidMap_(std::to_string(geteuid()) + " " + std::to_string(geteuid()) + " 1\n"),
        gidMap_(std::to_string(getegid()) + " " + std::to_string(getegid()) + " 1\n"),
        binds_(std::move(devices)) {}

  // In the child: a mount namespace of its own, its mounts kept apart from the machine's, with
  // each device bound onto its path; false, with errno set, at the first failure. Nothing to do
  // for no devices.
  bool Mount() const {
    if (binds_.empty()) return true;
    if (root_) {
      if (unshare(CLONE_NEWNS) != 0) return false;
    } else if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
               !WriteSmallFile("/proc/self/setgroups", "deny") ||
               !WriteSmallFile("/proc/self/uid_map", uidMap_) ||
               !WriteSmallFile("/proc/self/gid_map", gidMap_)) {
      return false;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return std::all_of(binds_.begin(), binds_.end(), [](const DeviceAt& bind) {
      return mount(bind.device.c_str(), bind.path.c_str(), nullptr, MS_BIND, nullptr) == 0;
    });
  }

 private:
  // A test that does not run as root makes a user namespace too, whose ids are its own.
  bool root_;
  std::string uidMap_;
  std::string gidMap_;
  std::vector<DeviceAt> binds_;
};

// Makes each device's path an empty file of the test's where it is missing, for the bind.
void MakeDevicePaths(const std::vector<DeviceAt>& devices) {
  for (const DeviceAt& device : devices) {
    const int fd = open(device.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot make " + device.path + " for " + device.device);
    close(fd);
  }
}

// Why this process's children cannot mount in a namespace of their own, or empty when they can,
// tried once with two files of a directory of the test's, one bound onto the other.
std::string WhyNoPrivateMounts() {
  const TempDir dir;
  const std::string bound = (dir / "bound").string();
  const std::string mountPoint = (dir / "mount point").string();
  WriteFileBytes(bound, "");
  const std::vector<DeviceAt> files = {{bound, mountPoint}};
  MakeDevicePaths(files);
  const DevicePlan plan(files);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return "no pipe for the probe";
  const pid_t child = fork();
  if (child == 0) {
    if (!plan.Mount()) Fail(ends[1], Step::kDevices);
    _exit(0);
  }
  close(ends[1]);
  Fault fault{};
  const bool failed = child > 0 && ReadFault(ends[0], fault);
  close(ends[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  if (child < 0) return "no child for the probe";
  if (failed) {
    return std::string("a child here cannot mount in a namespace of its own: ") +
           std::strerror(fault.error);
  }
  return "";
}

}  // namespace

// Both ends of a pipe; a child closes its copy of the writing end and reads until the test has
// closed its own.
struct StartGate::Host {
  int readEnd = -1;
  int writeEnd = -1;
};

StartGate::StartGate() : host_(new Host) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  host_->readEnd = ends[0];
  host_->writeEnd = ends[1];
}

StartGate::~StartGate() {
  Open();
  close(host_->readEnd);
}

void StartGate::Open() {
  if (host_->writeEnd >= 0) close(host_->writeEnd);
  host_->writeEnd = -1;
}

bool HostIsPosix() { return true; }

bool RunsAsRoot() { return geteuid() == 0; }

std::string WhyNoDevice(const std::string& device) {
  struct stat info {};
  if (stat(device.c_str(), &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))) {
    return "this host has no " + device;
  }
  static const std::string whyNot = WhyNoPrivateMounts();
  return whyNot;
}

int RunWithDevices(const std::vector<DeviceAt>& devices, const std::function<int()>& body) {
  MakeDevicePaths(devices);
  const DevicePlan plan(devices);
  Fd reportRead;
  Fd reportWrite;
  MakePipe(reportRead, reportWrite);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (!plan.Mount()) Fail(reportWrite.get(), Step::kDevices);
    int code = 125;
    try {
      code = body();
    } catch (...) {
      code = 125;
    }
    _exit(code);
  }
  reportWrite.Reset();
  Fault fault{};
  const bool failed = ReadFault(reportRead.get(), fault);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (failed) {
    throw std::runtime_error(std::string("the child could not be set up: ") + StepText(fault.step) +
                             ": " + std::strerror(fault.error));
  }
  if (!WIFEXITED(status)) throw std::runtime_error("the child ended by a signal");
  return WEXITSTATUS(status);
}

bool UnderEmulator() { return std::getenv("QUORLEX_TEST_EMULATOR") != nullptr; }

bool UnderValgrind() {
  const std::vector<std::string> words = EmulatorWords();
  return !words.empty() && words[0].find("valgrind") != std::string::npos;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, const ProcessOptions& options) {
  // The program path is made absolute before the working directory changes under it.
  const std::string programPath = std::filesystem::absolute(program).string();
  const std::vector<std::string> emulator = EmulatorWords();
  // exec takes writable strings, so it gets copies of its own.
  std::vector<std::string> words = emulator;
  words.push_back(programPath);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  Fd input;
  if (options.stdinFrom == StdinFrom::kFile) {
    input.Reset(open(options.stdinSource.c_str(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) {
      throw std::runtime_error("cannot open standard input " + options.stdinSource);
    }
  } else {
    // A pipe, empty or holding the bytes, whose writing end is closed when the child starts.
    Fd writeEnd;
    MakePipe(input, writeEnd);
    const std::string bytes = options.stdinFrom == StdinFrom::kPipe ? options.stdinSource : "";
    if (bytes.size() > 4096 ||
        write(writeEnd.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("standard input does not fit in a pipe");
    }
  }

  Fd outRead;
  Fd outWrite;
  MakePipe(outRead, outWrite);
  if (options.stdoutReadLimit == 0) outRead.Reset();

  Fd errRead;
  Fd errWrite;
  std::string terminalName;
  if (options.stderrTo == StderrTo::kTerminal) {
    errRead.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (errRead.get() < 0 || grantpt(errRead.get()) != 0 || unlockpt(errRead.get()) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    terminalName = ptsname(errRead.get());
  } else if (options.stderrTo == StderrTo::kPipe) {
    MakePipe(errRead, errWrite);
  }

  // The child's environment: the test's own, with the options' variables over it.
  const auto overridden = [&options](const std::string& variable) {
    return std::any_of(options.environment.begin(), options.environment.end(),
                       [&variable](const std::string& extra) {
                         const std::size_t name = extra.find('=') + 1;
                         return variable.compare(0, name, extra, 0, name) == 0;
                       });
  };
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!overridden(*entry)) variables.emplace_back(*entry);
  }
  variables.insert(variables.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  MakeDevicePaths(options.devices);
  const DevicePlan devices(options.devices);
  Fd reportRead;
  Fd reportWrite;
  MakePipe(reportRead, reportWrite);

  const int gate = options.startGate != nullptr ? options.startGate->GetHost().readEnd : -1;
  const int gateWriter = options.startGate != nullptr ? options.startGate->GetHost().writeEnd : -1;

  // Taken before the fork: never above the hard limit this process already has.
  rlimit fileSizeLimit{RLIM_INFINITY, RLIM_INFINITY};
  if (options.fileSizeLimit != 0) {
    if (getrlimit(RLIMIT_FSIZE, &fileSizeLimit) != 0) throw std::runtime_error("getrlimit failed");
    const auto cap = static_cast<rlim_t>(options.fileSizeLimit);
    if (fileSizeLimit.rlim_max == RLIM_INFINITY || cap < fileSizeLimit.rlim_max) {
      fileSizeLimit.rlim_max = cap;
    }
    fileSizeLimit.rlim_cur = fileSizeLimit.rlim_max;
  }

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int report = reportWrite.get();
    const int errFd =
        terminalName.empty() ? errWrite.get() : OpenAsOwnTerminal(terminalName.c_str());
    if (!terminalName.empty() && errFd < 0) Fail(report, Step::kTerminal);
    const int outFd = options.stdoutDescriptor >= 0 ? options.stdoutDescriptor : outWrite.get();
    if (!Place(input.get(), 0) || !Place(outFd, 1) || !Place(errFd, 2)) {
      Fail(report, Step::kStreams);
    }
    if (!devices.Mount()) Fail(report, Step::kDevices);
    if (chdir(workDir.c_str()) != 0) Fail(report, Step::kDirectory);
    if (!options.stdoutPath.empty()) {
      const int fd = open(options.stdoutPath.c_str(), O_WRONLY | O_NOCTTY);
      if (fd < 0 || dup2(fd, 1) < 0) Fail(report, Step::kStandardOutput);
      close(fd);
    }
    for (const int fd : options.closedDescriptors) close(fd);
    if (options.userId >= 0 &&
        (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(options.userId)) != 0 ||
         setuid(static_cast<uid_t>(options.userId)) != 0)) {
      Fail(report, Step::kUser);
    }
    if (fileSizeLimit.rlim_cur != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &fileSizeLimit) != 0) {
      Fail(report, Step::kFileSizeLimit);
    }
    if (options.addressSpaceLimit != 0) {
      const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) Fail(report, Step::kAddressSpaceLimit);
    }
    if (gate >= 0) {
      // Only the test's own copy of the writing end may keep the gate shut.
      if (gateWriter >= 0) close(gateWriter);
      char byte = 0;
      while (read(gate, &byte, 1) < 0 && errno == EINTR) {
      }
    }
    // The child must meet SIGPIPE as a process of its own would, whatever the test runner does
    // with it; SIGXFSZ ends it at its first write past the cap, rather than a failed write that
    // it might take in its stride.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (emulator.empty()) {
      execve(programPath.c_str(), argv.data(), envp.data());
    } else {
      execvpe(argv[0], argv.data(), envp.data());
    }
    Fail(report, Step::kStart);
  }
  input.Reset();
  outWrite.Reset();
  errWrite.Reset();
  reportWrite.Reset();
  if (options.stdoutDescriptor >= 0) outRead.Reset();
  if (options.onStarted) options.onStarted(static_cast<long>(child));

  const auto started = std::chrono::steady_clock::now();
  const auto late = [&] {
    return options.timeoutSeconds > 0 && std::chrono::steady_clock::now() - started >
                                             std::chrono::duration<double>(options.timeoutSeconds);
  };
  ProcessResult result;
  bool timedOut = false;
  // Both streams are read as they come, so neither fills up while the other is awaited.
  while (!timedOut && (outRead.get() >= 0 || errRead.get() >= 0)) {
    pollfd streams[2] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}};
    if (poll(streams, 2, 50) < 0 && errno != EINTR) break;
    if (streams[0].revents != 0 &&
        !Drain(outRead.get(), result.stdoutBytes, options.stdoutReadLimit)) {
      outRead.Reset();
    }
    if (streams[1].revents != 0 && !Drain(errRead.get(), result.stderrBytes, kReadAll)) {
      errRead.Reset();
    }
    timedOut = late();
  }
  // Only the child this run started is ended, by its own id.
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(child, &status, timedOut ? 0 : WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (ended == 0 && late()) {
      kill(child, SIGKILL);
      timedOut = true;
    }
    if (!timedOut) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A child that could not start the program says why; that is the test's failure, not the
  // program's, and nothing is left to wait for. Only a program that the address-space limit
  // leaves no room to start is the run's own outcome, as its loader's failure would be: 127.
  Fault fault{};
  if (ReadFault(reportRead.get(), fault) &&
      !(fault.step == Step::kStart && options.addressSpaceLimit != 0)) {
    throw std::runtime_error(program + " could not be started: " + StepText(fault.step) + ": " +
                             std::strerror(fault.error));
  }
  result.timedOut = timedOut;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (result.signal == SIGXFSZ) {
    throw std::runtime_error(program + " wrote past the cap of " +
                             std::to_string(fileSizeLimit.rlim_cur) +
                             " bytes a test lets it write into one file (SIGXFSZ), and was stopped "
                             "there: a runaway write");
  }
  return result;
}

}  // namespace testing_support
