// The rules for inputs and outputs on what only a POSIX host has: standard streams by name
// (through links of the test's own and /dev/fd, /proc/self/fd, never the machine's /dev), closed
// descriptors, signals, a reader that leaves, file-size and address-space limits, permissions
// and owners, another user, links planted in a sticky directory, a full device and a FIFO named
// "debug.log".

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/IOutputFile.h"
#include "platform/IReplacementFile.h"
#include "platform/posix/TemporaryFilesPosix.h"
#include "tests/outputs/OutputsSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Inputs.h"
#include "tests/support/Model.h"
#include "tests/support/Process.h"
#include "tests/support/Samples.h"

namespace {

namespace fs = std::filesystem;
using outputs::Program;
using testing_support::ExampleInput;
using testing_support::ExampleOutput;
using testing_support::ExampleTrace;
using testing_support::ProcessOptions;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// A descriptor of the test's own, closed with the object.
class OwnFd final {
 public:
  explicit OwnFd(int fd) : fd_(fd) {}
  ~OwnFd() {
    if (fd_ >= 0) close(fd_);
  }
  OwnFd(const OwnFd&) = delete;
  OwnFd& operator=(const OwnFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool WriteText(int fd, const std::string& text) {
  return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The input each program is given, and whether bytes are what it makes of that input.
std::string InputOf(Program program) {
  return program == Program::kPack ? outputs::Text() : ExampleInput();
}
bool IsDataOf(Program program, const std::string& bytes) {
  switch (program) {
    case Program::kQuorlex:
      return bytes == ExampleOutput();
    case Program::kPack:
      return outputs::Decoded(bytes) == outputs::Text();
    case Program::kView:
    case Program::kHolder:
      break;
  }
  return outputs::IsReport(bytes);
}

// --- standard streams by name -------------------------------------------------------------------

// Names of standard output that reach no file of the machine's own: a link of the test's, and
// the kernel's own per-process names, in any spelling that the system resolves to them.
const char* const kStdoutNames[] = {"stdout",
                                    "/dev/fd/1",
                                    "/proc/self/fd/1",
                                    "/dev/fd//1",
                                    "/proc/thread-self/fd/1",
                                    "/proc/self/fd/../fd/1"};

// The output, named as standard output, goes to the descriptor that the test opened: appended to
// a file opened for appending, and written at its offset in one shared with writes before and
// after, as `{ echo H; program in /dev/stdout; echo T; } > g` does. Nothing is truncated, and the
// name stays what it was.
TEST(OutputsPosix, StandardOutputByNameIsTheInheritedDescriptor) {
  for (const Program program : {Program::kQuorlex, Program::kPack, Program::kView}) {
    std::vector<std::string> names(std::begin(kStdoutNames), std::end(kStdoutNames));
    if (program != Program::kQuorlex) names.emplace_back("-");
    for (const std::string& name : names) {
      for (const bool append : {true, false}) {
        SCOPED_TRACE(std::string(outputs::NameOf(program)) + " " + name +
                     (append ? ", appending" : ", between two writes"));
        TempDir dir;
        WriteFileBytes(dir / "in", InputOf(program));
        fs::create_symlink("/proc/self/fd/1", dir / "stdout");
        WriteFileBytes(dir / "g", "earlier\n");
        const OwnFd out(open((dir / "g").c_str(), O_WRONLY | O_CLOEXEC | (append ? O_APPEND : 0)));
        ASSERT_GE(out.get(), 0);
        if (!append) {
          ASSERT_EQ(lseek(out.get(), 0, SEEK_END), 8);
        }
        ASSERT_TRUE(WriteText(out.get(), "H"));
        ProcessOptions options;
        options.stdoutDescriptor = out.get();
        const auto run = outputs::Run(program, {"in", name}, dir.path(), options);
        ASSERT_TRUE(WriteText(out.get(), "T"));
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.stderrBytes, "");
        const std::string all = ReadFileBytes(dir / "g");
        ASSERT_GE(all.size(), 10u);
        EXPECT_EQ(all.substr(0, 9), "earlier\nH");
        EXPECT_EQ(all.back(), 'T');
        EXPECT_TRUE(IsDataOf(program, all.substr(9, all.size() - 10)));
        EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
        std::set<std::string> left = {"g", "in", "stdout"};
        if (program == Program::kQuorlex) {
          left.insert("debug.log");
          EXPECT_EQ(ReadFileBytes(dir / "debug.log"), ExampleTrace());
        }
        EXPECT_EQ(outputs::Names(dir.path()), left);
      }
    }
  }
}

// A standard stream closed at the start is refused by name with a message, and nothing else is
// touched: the file that took its number in the past must not be the one written.
TEST(OutputsPosix, AStandardStreamClosedAtTheStartIsRefused) {
  if (testing_support::UnderValgrind()) {
    GTEST_SKIP() << "valgrind does not start without a standard error of its own";
  }
  for (const Program program : {Program::kQuorlex, Program::kPack, Program::kView}) {
    for (const int closed : {1, 2}) {
      SCOPED_TRACE(std::string(outputs::NameOf(program)) + ", descriptor " +
                   std::to_string(closed));
      TempDir dir;
      WriteFileBytes(dir / "in", InputOf(program));
      const std::string name = closed == 1 ? "stdout" : "stderr";
      fs::create_symlink("/proc/self/fd/" + std::to_string(closed), dir / name);
      ProcessOptions options;
      options.closedDescriptors = {closed};
      const auto run = outputs::Run(program, {"in", name}, dir.path(), options);
      std::set<std::string> names = {"in", name};
      if (program == Program::kQuorlex) {
        // The decoder's status is 0 on every path; its console says why, on standard error when
        // the output named standard output.
        const std::string message = "couldn't open output file (" + name + ")\r\n";
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.stderrBytes, closed == 1 ? message : "");
        EXPECT_EQ(run.stdoutBytes, closed == 1 ? "" : message);
        EXPECT_EQ(ReadFileBytes(dir / "debug.log"), message);
        names.insert("debug.log");
      } else {
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.stderrBytes, closed == 1 ? std::string(outputs::NameOf(program)) + ": " +
                                                     name + ": " + std::strerror(EBADF) + "\n"
                                               : "");
        EXPECT_EQ(run.stdoutBytes, "");
      }
      EXPECT_EQ(ReadFileBytes(dir / "in"), InputOf(program));
      EXPECT_EQ(outputs::Names(dir.path()), names);
    }
  }
}

// Standard output open on the input file itself, as `- - < f 1<>f` and `f - >> f` have it, is
// refused before a byte is written, under any of its names: written where it stands, the new
// file would overwrite or follow the input's own bytes.
TEST(OutputsPosix, StandardOutputOnTheInputFileIsRefused) {
  struct Row {
    const char* name;
    bool inputByName;  // else standard input, open on the same file
    const char* out;
    int flags;  // how standard output is open on the input file
  };
  const Row rows[] = {
      {"- - < f 1<> f", false, "-", O_RDWR},
      {"f - >> f", true, "-", O_WRONLY | O_APPEND},
      {"f /proc/self/fd/1 >> f", true, "/proc/self/fd/1", O_WRONLY | O_APPEND},
  };
  for (const Program program : {Program::kPack, Program::kView}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(outputs::NameOf(program)) + " " + row.name);
      TempDir dir;
      WriteFileBytes(dir / "f", InputOf(program));
      const OwnFd out(open((dir / "f").c_str(), row.flags | O_CLOEXEC));
      ASSERT_GE(out.get(), 0);
      ProcessOptions options;
      options.stdoutDescriptor = out.get();
      if (!row.inputByName) {
        options.stdinFrom = testing_support::StdinFrom::kFile;
        options.stdinSource = (dir / "f").string();
      }
      const auto run =
          outputs::Run(program, {row.inputByName ? "f" : "-", row.out}, dir.path(), options);
      const std::string shown = std::string(row.out) == "-" ? "standard output" : row.out;
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.stderrBytes,
                std::string(outputs::NameOf(program)) + ": " + shown + ": is the input file\n");
      EXPECT_TRUE(ReadFileBytes(dir / "f") == InputOf(program)) << "the input changed";
      EXPECT_EQ(outputs::Names(dir.path()), (std::set<std::string>{"f"}));
    }
  }
}

// A terminal that is both standard input and standard output holds no bytes that writing changes:
// the packer reads the line typed and writes its file there.
TEST(OutputsPosix, ATerminalAsInputAndOutputIsNoInputFile) {
  const OwnFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(master.get(), 0);
  ASSERT_EQ(grantpt(master.get()), 0);
  ASSERT_EQ(unlockpt(master.get()), 0);
  const std::string terminal = ptsname(master.get());
  const OwnFd slave(open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_GE(slave.get(), 0);
  // One line of 8 bytes, then the end of the input as a terminal gives it.
  ASSERT_TRUE(WriteText(master.get(), "abcdefg\n\x04"));
  TempDir dir;
  ProcessOptions options;
  options.stdinFrom = testing_support::StdinFrom::kFile;
  options.stdinSource = terminal;
  options.stdoutDescriptor = slave.get();
  options.timeoutSeconds = testing_support::kHangSeconds;
  const auto run = outputs::Run(Program::kPack, {"-", "-"}, dir.path(), options);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stderrBytes, "");
}

// A standard output closed at the start fails whatever is written to it, the help and the
// version too, with the system's words and status 1; a run that writes nothing there, as one
// into a file, does not fail for it.
TEST(OutputsPosix, AStandardOutputClosedAtTheStartFailsWhatIsWrittenToIt) {
  for (const Program program : {Program::kPack, Program::kView}) {
    for (const std::string option : {"--version", "--help"}) {
      SCOPED_TRACE(std::string(outputs::NameOf(program)) + " " + option);
      TempDir dir;
      ProcessOptions options;
      options.closedDescriptors = {1};
      const auto run = outputs::Run(program, {option}, dir.path(), options);
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.stderrBytes, std::string(outputs::NameOf(program)) +
                                     ": standard output: " + std::strerror(EBADF) + "\n");
    }
    SCOPED_TRACE(std::string(outputs::NameOf(program)) + " into a file");
    TempDir dir;
    WriteFileBytes(dir / "in", InputOf(program));
    ProcessOptions options;
    options.closedDescriptors = {1};
    const auto run = outputs::Run(program, {"in", "out"}, dir.path(), options);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.stderrBytes, "");
    EXPECT_TRUE(IsDataOf(program, ReadFileBytes(dir / "out")));
  }
}

// The decoder's output on standard output keeps it clean: its console lines go to standard error
// then, even the one that says the log could not be opened.
TEST(OutputsPosix, TheDecodersDataOnStandardOutputStaysClean) {
  TempDir dir;
  WriteFileBytes(dir / "in", ExampleInput());
  fs::create_directory(dir / "debug.log");
  const auto run = outputs::Run(Program::kQuorlex, {"in", "/dev/fd/1"}, dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stdoutBytes, ExampleOutput());
  EXPECT_EQ(run.stderrBytes, "couldn't open log file (debug.log)\r\n");
}

// --- what ends a run ----------------------------------------------------------------------------

// Whether process pid writes a temporary file in dir, named or not yet, that holds bytes.
bool WritingInto(long pid, const fs::path& dir) {
  std::error_code error;
  const std::string prefix = fs::canonical(dir, error).string() + "/";
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unread;
    const std::string target = fs::read_symlink(entry.path(), unread).string();
    const std::string name = target.rfind(prefix, 0) == 0 ? target.substr(prefix.size()) : "";
    const bool unnamed = name.rfind('#', 0) == 0 && name.find(" (deleted)") != std::string::npos;
    if ((unnamed || name.rfind(".quorlex-", 0) == 0) && fs::file_size(entry.path(), unread) > 0 &&
        !unread) {
      return true;
    }
  }
  return false;
}

// Every ending signal while the packer writes, and the CPU limit that ends it by SIGKILL: its
// temporary file is gone, the old output stays, and the process ends by the signal. The input is
// a FIFO that the test feeds for as long as the packer reads, and the signal is sent once the
// temporary file has bytes.
TEST(OutputsPosix, ASignalLeavesNoTemporaryFileAndEndsTheRun) {
  const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
  // 0 stands for a CPU time limit of a second (ulimit -t 1).
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                           SIGXCPU, SIGPROF, 0}) {
    SCOPED_TRACE(signal == 0 ? "ulimit -t 1" : strsignal(signal));
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "in").c_str(), 0600), 0);
    WriteFileBytes(dir / "out", "the old output");
    std::atomic<long> child{0};
    ProcessOptions options;
    options.timeoutSeconds = testing_support::kHangSeconds;
    options.onStarted = [&](long processId) {
      // The signals that dump core leave no core file in the test's directory.
      const rlimit none{0, 0};
      prlimit(static_cast<pid_t>(processId), RLIMIT_CORE, &none, nullptr);
      child = processId;
    };
    testing_support::ProcessResult result;
    std::atomic<bool> ended{false};
    std::thread run([&] {
      result = outputs::Run(Program::kPack, {"-f", "in", "out"}, dir.path(), options);
      ended = true;
    });
    // Fed from the moment the packer opens it until the packer is gone, whose reading end then
    // makes the next write fail; given up if the packer ends without opening it.
    std::thread feeder([&] {
      int fd = -1;
      while ((fd = open((dir / "in").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
             errno == ENXIO && !ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      const OwnFd fifo(fd);
      if (fd < 0 || fcntl(fd, F_SETFL, 0) != 0) return;
      const std::string& text = outputs::Text();
      while (WriteText(fifo.get(), text)) {
      }
    });
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(testing_support::kHangSeconds);
    while (!(child != 0 && WritingInto(child, dir.path())) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool writing = child != 0 && WritingInto(child, dir.path());
    if (writing && signal != 0) kill(static_cast<pid_t>(child.load()), signal);
    // At the hard limit the kernel ends the process by SIGKILL, which no handler sees.
    const rlimit second{1, 1};
    if (writing && signal == 0) {
      EXPECT_EQ(prlimit(static_cast<pid_t>(child.load()), RLIMIT_CPU, &second, nullptr), 0);
    }
    feeder.join();
    run.join();
    ASSERT_TRUE(writing) << "the packer never wrote its temporary file";
    EXPECT_EQ(result.signal, signal == 0 ? SIGKILL : signal);
    EXPECT_EQ(outputs::Names(dir.path()), (std::set<std::string>{"in", "out"}));
    EXPECT_EQ(ReadFileBytes(dir / "out"), "the old output");
  }
  std::signal(SIGPIPE, oldPipe);
}

// The file layer's temporary file, for a rewritable content (the packer's) and for one written
// as it goes (the view's), when a signal ends the process that writes it: none is left in the
// output's directory, whether the file system gives the file no name until it is complete, or, as
// one without unnamed files does, a name from the start, which the handler of every ending signal
// removes. Only SIGKILL, which no handler sees, can leave a named one. Each run is a child of the
// test's own, which says when it has written, and then waits for the signal.
TEST(OutputsPosix, TheLayersTemporaryFileIsGoneWhateverSignalEndsItsWriter) {
  const int kEnding[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,     SIGALRM,
                         SIGVTALRM, SIGXCPU, SIGPROF, SIGPOLL, SIGSYS,  SIGRTMIN + 1};
  for (const bool unnamed : {true, false}) {
    std::vector<int> signals(std::begin(kEnding), std::end(kEnding));
    if (unnamed) signals.push_back(SIGKILL);
    for (const bool rewritable : {true, false}) {
      for (const int signal : signals) {
        SCOPED_TRACE(std::string(unnamed ? "unnamed, " : "named, ") +
                     (rewritable ? "rewritable, " : "written as it goes, ") + strsignal(signal));
        TempDir dir;
        WriteFileBytes(dir / "out", "the old output");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          close(ready[0]);
          const rlimit none{0, 0};
          setrlimit(RLIMIT_CORE, &none);
          platform::UseUnnamedTemporaryFiles(unnamed);
          try {
            IOutputFile output((dir / "out").string(), OutputRule::kReplaceWritable);
            IReplacementFile content(output, rewritable);
            const std::string& text = outputs::Text();
            content.Append(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            if (write(ready[1], "w", 1) != 1) _exit(3);
            for (;;) pause();
          } catch (...) {
            _exit(2);
          }
        }
        close(ready[1]);
        char said = 0;
        const bool wrote = read(ready[0], &said, 1) == 1;
        close(ready[0]);
        if (wrote) {
          EXPECT_EQ(outputs::Names(dir.path()).size(), unnamed ? 1u : 2u);
          kill(child, signal);
        } else {
          kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(wrote) << "the child wrote no temporary file, status " << status;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_EQ(outputs::Names(dir.path()), (std::set<std::string>{"out"}));
        EXPECT_EQ(ReadFileBytes(dir / "out"), "the old output");
      }
    }
  }
}

// A reader of standard output that leaves after 10 bytes: a message and status 1, no signal
// death, and nothing left in the temporary directory.
TEST(OutputsPosix, AReaderThatLeavesEndsTheRunWithAMessage) {
  const std::string text = testing_support::SeededWords(std::size_t{1} << 20, 4);
  for (const Program program : {Program::kPack, Program::kView}) {
    for (const std::string name : {"-", "/dev/fd/1"}) {
      SCOPED_TRACE(std::string(outputs::NameOf(program)) + " " + name);
      TempDir dir;
      TempDir temporary;
      WriteFileBytes(dir / "text", text);
      // The view's report of 1 MiB of text is far larger than a pipe holds.
      if (program == Program::kView) {
        ASSERT_EQ(outputs::Run(Program::kPack, {"text", "in"}, dir.path()).exitStatus, 0);
        fs::remove(dir / "text");
      } else {
        fs::rename(dir / "text", dir / "in");
      }
      ProcessOptions options;
      options.stdoutReadLimit = 10;
      options.environment = {"TMPDIR=" + temporary.path().string()};
      options.timeoutSeconds = testing_support::kHangSeconds;
      const auto run = outputs::Run(program, {"in", name}, dir.path(), options);
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.exitStatus, 1);
      const std::string shown = name == "-" ? "standard output" : name;
      EXPECT_EQ(run.stderrBytes, std::string(outputs::NameOf(program)) + ": " + shown + ": " +
                                     std::strerror(EPIPE) + "\n");
      EXPECT_EQ(run.stdoutBytes.size(), 10u);
      EXPECT_TRUE(fs::is_empty(temporary.path()));
      EXPECT_EQ(outputs::Names(dir.path()).size(), 1u);
    }
  }
}

// Writing past a file-size limit (ulimit -f) fails the write instead of ending the process: a
// message, status 1, the old output kept, no temporary file.
TEST(OutputsPosix, AFileSizeLimitFailsTheRunAndLeavesNothing) {
  for (const Program program : {Program::kPack, Program::kView}) {
    SCOPED_TRACE(outputs::NameOf(program));
    TempDir dir;
    // Random bytes, a multiple of 8 of them, pack whole into more than they are.
    WriteFileBytes(dir / "in", program == Program::kPack ? testing_support::SeededNoise(200000, 5)
                                                         : ExampleInput());
    WriteFileBytes(dir / "out", "the old output");
    ProcessOptions options;
    options.fileSizeLimit = std::uint64_t{100} * 1024;
    // The view's report of the worked example is larger than the limit.
    if (program == Program::kView) options.fileSizeLimit = 4096;
    const auto run = outputs::Run(program, {"-f", "in", "out"}, dir.path(), options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.stderrBytes,
              std::string(outputs::NameOf(program)) + ": out: " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(outputs::Names(dir.path()), (std::set<std::string>{"in", "out"}));
    EXPECT_TRUE(ReadFileBytes(dir / "out") == "the old output");
  }
}

// A full standard output, as `--version > full` where the always-full device is seen at "full":
// the text cannot be written, which is said, with status 1.
TEST(OutputsPosix, AFailedWriteOfStandardOutputIsSaid) {
  const std::string whyNot = testing_support::WhyNoDevice("/dev/full");
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  for (const Program program : {Program::kPack, Program::kView}) {
    for (const std::string option : {"--version", "--help"}) {
      SCOPED_TRACE(std::string(outputs::NameOf(program)) + " " + option);
      TempDir dir;
      ProcessOptions options;
      options.devices = {{"/dev/full", (dir / "full").string()}};
      options.stdoutPath = (dir / "full").string();
      const auto run = outputs::Run(program, {option}, dir.path(), options);
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.stderrBytes, std::string(outputs::NameOf(program)) +
                                     ": standard output: " + std::strerror(ENOSPC) + "\n");
    }
  }
}

// Running out of memory under an address-space limit: over a range of limits, since what a build
// needs to start differs, every run either cannot start, or ends as usual, or says
// "out of memory" with status 1; none is ended by a signal, none leaves a temporary file, and
// some limit gives each of the last two. A program that needs little beyond what it takes to
// start runs out of memory only in a narrow band of limits, so when the coarse steps pass over
// it, the first of them included, the band is searched by halves.
TEST(OutputsPosix, RunningOutOfMemoryIsSaidAndLeavesNothing) {
  if (testing_support::UnderEmulator()) {
    GTEST_SKIP() << "an emulator or valgrind needs the limited address space for itself";
  }
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under RLIMIT_AS";
#endif
  enum class Outcome { kCannotStart, kOutOfMemory, kFinished };
  const std::string text = testing_support::SeededWords(std::size_t{3} << 20, 6);
  for (const Program program : {Program::kPack, Program::kView}) {
    SCOPED_TRACE(outputs::NameOf(program));
    TempDir dir;
    WriteFileBytes(dir / "text", text);
    ASSERT_EQ(outputs::Run(Program::kPack, {"text", "text.qlx"}, dir.path()).exitStatus, 0);
    const std::string in = program == Program::kPack ? "text" : "text.qlx";
    const std::string oom = std::string(outputs::NameOf(program)) + ": out of memory\n";
    const auto runUnder = [&](std::uint64_t limit) {
      ProcessOptions options;
      options.addressSpaceLimit = limit;
      const auto run = outputs::Run(program, {"-f", in, "out"}, dir.path(), options);
      const std::string at = std::to_string(limit >> 10) + " KiB";
      Outcome outcome = Outcome::kCannotStart;
      if (run.exitStatus == 0) {
        outcome = Outcome::kFinished;
      } else if (run.stderrBytes == oom) {
        outcome = Outcome::kOutOfMemory;
        EXPECT_EQ(run.exitStatus, 1) << at;
      } else {
        // Too little to start at all: the loader or the C++ runtime gave up before main, which
        // is nothing the program could say; an exception that escaped would say "terminate".
        EXPECT_EQ(run.stderrBytes.find("terminate"), std::string::npos) << at;
      }
      std::set<std::string> names = outputs::Names(dir.path());
      names.erase("out");
      EXPECT_EQ(names, (std::set<std::string>{"text", "text.qlx"})) << at;
      return outcome;
    };
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    // How narrow a band the search by halves looks into before it gives up.
    constexpr std::uint64_t kFinest = std::uint64_t{64} << 10;
    bool outOfMemory = false;
    std::uint64_t below = 0;     // the highest limit tried that did not finish, if any
    std::uint64_t finished = 0;  // the first limit that did
    for (std::uint64_t limit = 4 * kMiB; limit <= 160 * kMiB && finished == 0; limit += 4 * kMiB) {
      const Outcome outcome = runUnder(limit);
      outOfMemory = outOfMemory || outcome == Outcome::kOutOfMemory;
      if (outcome == Outcome::kFinished) {
        finished = limit;
      } else {
        below = limit;
      }
    }
    while (!outOfMemory && finished != 0 && finished - below > kFinest) {
      const std::uint64_t limit = below + (finished - below) / 2;
      const Outcome outcome = runUnder(limit);
      outOfMemory = outcome == Outcome::kOutOfMemory;
      if (outcome == Outcome::kFinished) {
        finished = limit;
      } else {
        below = limit;
      }
    }
    EXPECT_TRUE(outOfMemory) << "no limit made the run out of memory";
    EXPECT_NE(finished, 0u) << "no limit let the run finish";
  }
}

// --- permissions and owners ---------------------------------------------------------------------

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

mode_t Umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

struct ModeRow {
  const char* name;
  Program program;
  mode_t input;   // the input's mode
  mode_t output;  // an existing output's mode, 0 for none
  mode_t expected;
};

// A new packed file takes its input's permissions without setuid, setgid or sticky bits, as gzip
// does; a new report the usual 0666 less the umask; a replaced file keeps its own.
TEST(OutputsPosix, PermissionsAreTheInputsOrTheReplacedFiles) {
  const mode_t usual = 0666 & ~Umask();
  const ModeRow rows[] = {
      {"a secret packed", Program::kPack, 0600, 0, 0600},
      {"a group's file packed", Program::kPack, 0640, 0, 0640},
      {"a setuid program packed", Program::kPack, 04755, 0, 0755},
      {"a new report", Program::kView, 0600, 0, usual},
      {"a packed file replaced", Program::kPack, 0644, 0604, 0604},
      {"a private report replaced", Program::kView, 0644, 0600, 0600},
      {"a read-only report replaced by force", Program::kView, 0644, 0444, 0444},
  };
  for (const ModeRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFileBytes(dir / "in", InputOf(row.program));
    ASSERT_EQ(chmod((dir / "in").c_str(), row.input), 0);
    if (row.output != 0) {
      WriteFileBytes(dir / "out", "the old output");
      ASSERT_EQ(chmod((dir / "out").c_str(), row.output), 0);
    }
    const auto run = outputs::Run(row.program, {"-f", "in", "out"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.stderrBytes;
    EXPECT_EQ(ModeOf(dir / "out"), row.expected);
    EXPECT_TRUE(IsDataOf(row.program, ReadFileBytes(dir / "out")));
  }
}

// The unprivileged user nobody, or why a test cannot act as it or for it.
struct Nobody {
  uid_t uid = static_cast<uid_t>(testing_support::kNobody);
  gid_t gid = static_cast<gid_t>(testing_support::kNobody);
  std::string whyNot;
};

Nobody FindNobody() {
  Nobody nobody;
  if (!testing_support::RunsAsRoot()) {
    nobody.whyNot = "needs root, to act as and for another user (CI runs as root)";
  }
  return nobody;
}

// Root replacing another user's file keeps its owner, group and mode.
TEST(OutputsPosix, AReplacedFileKeepsItsOwner) {
  const Nobody nobody = FindNobody();
  if (!nobody.whyNot.empty()) GTEST_SKIP() << nobody.whyNot;
  for (const Program program : {Program::kPack, Program::kView}) {
    SCOPED_TRACE(outputs::NameOf(program));
    TempDir dir;
    WriteFileBytes(dir / "in", InputOf(program));
    WriteFileBytes(dir / "out", "nobody's");
    ASSERT_EQ(chown((dir / "out").c_str(), nobody.uid, nobody.gid), 0);
    ASSERT_EQ(chmod((dir / "out").c_str(), 0600), 0);
    const auto run = outputs::Run(program, {"-f", "in", "out"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.stderrBytes;
    struct stat info {};
    ASSERT_EQ(stat((dir / "out").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody.uid);
    EXPECT_EQ(info.st_gid, nobody.gid);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_TRUE(IsDataOf(program, ReadFileBytes(dir / "out")));
  }
}

// Copies program into dir's folder "bin", for a user that may not enter the build tree (a
// checkout in root's home), and returns the path by which a child working in dir runs it: through
// its own working directory, which it entered before it became that user, so that no directory
// above dir need be open to that user either. "" when dir's file system runs no programs.
std::string CopyForAnotherUser(Program program, const TempDir& dir) {
  struct statvfs fileSystem {};
  if (statvfs(dir.path().c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_NOEXEC) != 0) {
    return "";
  }
  constexpr fs::perms kAnyoneRuns = fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec;
  fs::create_directory(dir / "bin");
  fs::permissions(dir / "bin", kAnyoneRuns);
  const fs::path copy = dir / "bin" / outputs::NameOf(program);
  fs::copy_file(outputs::PathOf(program), copy);
  fs::permissions(copy, kAnyoneRuns);
  return std::string("/proc/self/cwd/bin/") + outputs::NameOf(program);
}

// As an unprivileged user: an input that user may not read is refused in the system's words by
// both programs, an output it may not write is replaced only with force, and standard output by
// name works as for root. The user runs copies of the programs, wherever the build tree is.
TEST(OutputsPosix, AnotherUserGetsTheSystemsWordsAndStandardOutput) {
  const Nobody nobody = FindNobody();
  if (!nobody.whyNot.empty()) GTEST_SKIP() << nobody.whyNot;
  if (testing_support::UnderEmulator()) {
    GTEST_SKIP()
        << "the emulator's own files, under the build tree, need not be readable by nobody";
  }
  for (const Program program : {Program::kPack, Program::kView}) {
    SCOPED_TRACE(outputs::NameOf(program));
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string copy = CopyForAnotherUser(program, dir);
    if (copy.empty()) {
      GTEST_SKIP() << "the temporary directory's file system is mounted noexec, so nobody cannot "
                      "run a copy of the programs there";
    }
    WriteFileBytes(dir / "secret", InputOf(program));
    ASSERT_EQ(chmod((dir / "secret").c_str(), 0600), 0);
    WriteFileBytes(dir / "in", InputOf(program));
    fs::create_symlink("/proc/self/fd/1", dir / "stdout");
    ProcessOptions options;
    options.userId = testing_support::kNobody;
    // A user's temporary directory is one that user may write; the test's own need not be, nor
    // may the directories above this one be open to nobody, so it is named from within.
    options.environment = {"TMPDIR=."};
    const auto run = [&](const std::vector<std::string>& args) {
      return testing_support::RunProcess(copy, args, dir.path().string(), options);
    };
    const auto refused = run({"secret", "out"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.stderrBytes,
              std::string(outputs::NameOf(program)) + ": secret: " + std::strerror(EACCES) + "\n");
    // A file of root's in a directory that anyone may write: nobody may not write it, so it
    // is replaced only with force, as rm -f would remove it.
    WriteFileBytes(dir / "roots", "root's");
    const auto kept = run({"in", "roots"});
    EXPECT_EQ(kept.exitStatus, 1);
    EXPECT_EQ(kept.stderrBytes,
              std::string(outputs::NameOf(program)) + ": roots: " +
                  (program == Program::kPack ? "already exists" : std::strerror(EACCES)) + "\n");
    EXPECT_EQ(ReadFileBytes(dir / "roots"), "root's");
    const auto forced = run({"-f", "in", "roots"});
    EXPECT_EQ(forced.exitStatus, 0) << forced.stderrBytes;
    EXPECT_TRUE(IsDataOf(program, ReadFileBytes(dir / "roots")));
    const auto streamed = run({"in", "stdout"});
    EXPECT_EQ(streamed.exitStatus, 0) << streamed.stderrBytes;
    EXPECT_TRUE(IsDataOf(program, streamed.stdoutBytes));
    EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
    EXPECT_EQ(outputs::Names(dir.path()),
              (std::set<std::string>{"bin", "in", "roots", "secret", "stdout"}));
  }
}

// A link that another user planted in a sticky, world-writable directory, to a file only root
// may read: root's output is refused by the kernel's own rule for such links, as for any program,
// and the file behind the link keeps its bytes.
TEST(OutputsPosix, ALinkPlantedInAStickyDirectoryIsNotFollowed) {
  const Nobody nobody = FindNobody();
  if (!nobody.whyNot.empty()) GTEST_SKIP() << nobody.whyNot;
  if (ReadFileBytes("/proc/sys/fs/protected_symlinks").rfind('1', 0) != 0) {
    GTEST_SKIP() << "this kernel does not protect links in sticky directories "
                    "(fs.protected_symlinks is not 1)";
  }
  for (const Program program : {Program::kPack, Program::kView}) {
    SCOPED_TRACE(outputs::NameOf(program));
    TempDir dir;
    WriteFileBytes(dir / "in", InputOf(program));
    fs::create_directory(dir / "private");
    ASSERT_EQ(chmod((dir / "private").c_str(), 0700), 0);
    WriteFileBytes(dir / "private" / "secret", "root's own");
    fs::create_directory(dir / "shared");
    ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);
    fs::create_symlink(dir / "private" / "secret", dir / "shared" / "r.qlx");
    ASSERT_EQ(lchown((dir / "shared" / "r.qlx").c_str(), nobody.uid, nobody.gid), 0);
    const auto run = outputs::Run(program, {"-f", "in", "shared/r.qlx"}, dir.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.stderrBytes, std::string(outputs::NameOf(program)) +
                                   ": shared/r.qlx: " + std::strerror(EACCES) + "\n");
    EXPECT_EQ(ReadFileBytes(dir / "private" / "secret"), "root's own");
    EXPECT_TRUE(fs::is_symlink(dir / "shared" / "r.qlx"));
    EXPECT_EQ(outputs::Names(dir / "shared"), (std::set<std::string>{"r.qlx"}));
  }
}

// A link the system lets the program follow: the file it names is replaced, the link stays.
TEST(OutputsPosix, AnOutputLinkIsFollowedAndKept) {
  for (const Program program : {Program::kPack, Program::kView}) {
    SCOPED_TRACE(outputs::NameOf(program));
    TempDir dir;
    WriteFileBytes(dir / "in", InputOf(program));
    fs::create_directory(dir / "real");
    WriteFileBytes(dir / "real" / "file", "old");
    fs::create_symlink("real/file", dir / "link");
    const auto run = outputs::Run(program, {"-f", "in", "link"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.stderrBytes;
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_TRUE(IsDataOf(program, ReadFileBytes(dir / "real" / "file")));
    EXPECT_EQ(outputs::Names(dir / "real"), (std::set<std::string>{"file"}));
  }
}

// --- "debug.log" --------------------------------------------------------------------------------

// A FIFO named "debug.log" that no one reads: the run never waits for it, says it has no log, and
// decodes.
TEST(OutputsPosix, AFifoNamedDebugLogWithNoReaderIsNotWaitedFor) {
  TempDir dir;
  WriteFileBytes(dir / "in", ExampleInput());
  ASSERT_EQ(mkfifo((dir / "debug.log").c_str(), 0600), 0);
  ProcessOptions options;
  options.timeoutSeconds = testing_support::kHangSeconds;
  const auto run = outputs::Run(Program::kQuorlex, {"in", "out"}, dir.path(), options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stdoutBytes, "couldn't open log file (debug.log)\r\n");
  EXPECT_EQ(ReadFileBytes(dir / "out"), ExampleOutput());
  EXPECT_TRUE(fs::is_fifo(dir / "debug.log"));
}

}  // namespace
