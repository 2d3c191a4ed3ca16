// The built quorlex-pack on what only a POSIX host has: pipes (FIFOs) and devices as input and
// output, sparse files past the header's limit and at it, an endless device, a full file system,
// the flush before the rename under strace, and a terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/pack/PackBlackBox.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"

namespace {

namespace fs = std::filesystem;
using packtest::AsString;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Writes bytes into a FIFO once the packer opens it for reading, giving up after the hang ceiling
// so a packer that never opens it cannot hang the suite; with a pause, in pieces of 32 KiB, each
// after the pause.
std::thread FeedFifo(const fs::path& fifo, const std::string& bytes,
                     std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
  return std::thread([fifo, bytes, pause] {
    int fd = -1;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(testing_support::kHangSeconds);
    while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) return;
    fcntl(fd, F_SETFL, 0);
    const std::size_t piece = pause.count() > 0 ? 32768 : bytes.size();
    for (std::size_t at = 0; at < bytes.size();) {
      std::this_thread::sleep_for(pause);
      const ssize_t done = write(fd, bytes.data() + at, std::min(piece, bytes.size() - at));
      if (done <= 0) break;
      at += static_cast<std::size_t>(done);
    }
    close(fd);
  });
}

TEST(PackPosixTest, AFifoIsReadAsAStream) {
  for (const std::string& input :
       {AsString(packtest::Text(300001, 3)), AsString(packtest::NoRepeats(300007))}) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "in").c_str(), 0600), 0);
    std::thread feeder = FeedFifo(dir / "in", input);
    const auto run = packtest::RunPacker({"in", "out"}, dir.path());
    feeder.join();
    packtest::ExpectPackedFromAPipe(run, dir.path(), input, input.size() % 8 == 7);
  }
}

// The null and the always-full device, seen at "null" and "full": the null device reads as empty
// and takes the packed file in place, never replaced (its name is a mount point, which a rename
// over it would meet), and the full one fails the write.
TEST(PackPosixTest, DevicesAsInputAndOutput) {
  for (const char* device : {"/dev/null", "/dev/full"}) {
    const std::string whyNot = testing_support::WhyNoDevice(device);
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  }
  TempDir dir;
  WriteFileBytes(dir / "in", "abcdefgh");
  testing_support::ProcessOptions options;
  options.devices = {{"/dev/null", (dir / "null").string()},
                     {"/dev/full", (dir / "full").string()}};
  const auto empty = packtest::RunPacker({"null", "out"}, dir.path(), options);
  EXPECT_EQ(empty.exitStatus, 0);
  EXPECT_EQ(ReadFileBytes(dir / "out"), std::string(4, '\0'));

  const auto discarded = packtest::RunPacker({"in", "null"}, dir.path(), options);
  EXPECT_EQ(discarded.exitStatus, 0);
  EXPECT_EQ(discarded.stderrBytes, "");

  const auto full = packtest::RunPacker({"in", "full"}, dir.path(), options);
  EXPECT_EQ(full.exitStatus, 1);
  EXPECT_EQ(full.stderrBytes, "quorlex-pack: full: No space left on device\n");
  EXPECT_EQ(packtest::Listing(dir.path()), (std::set<std::string>{"in", "out", "null", "full"}));
  EXPECT_EQ(ReadFileBytes(dir / "null") + ReadFileBytes(dir / "full"), "");
}

// Runs run and says whether it read dir/big, by the kernel's record of the reads (inotify): the
// events come in order, so once that of a read of a mark of the test's own, made after run, has
// come, every read of big before it has come too.
bool ReadsBig(const fs::path& dir, const std::function<void()>& run) {
  TempDir marks;
  WriteFileBytes(marks / "mark", "m");
  const int fd = inotify_init1(IN_CLOEXEC);
  EXPECT_GE(fd, 0) << std::strerror(errno);
  const int big = inotify_add_watch(fd, (dir / "big").c_str(), IN_ACCESS);
  const int mark = inotify_add_watch(fd, (marks / "mark").c_str(), IN_ACCESS);
  EXPECT_TRUE(big >= 0 && mark >= 0) << std::strerror(errno);
  run();
  ReadFileBytes(marks / "mark");
  bool readBig = false;
  bool marked = false;
  alignas(inotify_event) char events[4096];
  while (fd >= 0 && !marked) {
    pollfd ready{fd, POLLIN, 0};
    const int waited = poll(&ready, 1, static_cast<int>(testing_support::kHangSeconds * 1000));
    const ssize_t got = waited > 0 ? read(fd, events, sizeof events) : -1;
    if (got <= 0) {
      ADD_FAILURE() << "no record of the mark's read";
      break;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      inotify_event event{};
      std::memcpy(&event, events + at, sizeof event);
      readBig = readBig || event.wd == big;
      marked = marked || event.wd == mark;
      at += sizeof event + event.len;
    }
  }
  if (fd >= 0) close(fd);
  return readBig;
}

TEST(PackPosixTest, AFileLongerThanTheHeaderCanStateIsRefusedBeforeItIsRead) {
  TempDir dir;
  {
    const int fd = open((dir / "big").c_str(), O_WRONLY | O_CREAT, 0600);
    const bool sized = fd >= 0 && ftruncate(fd, off_t{1} << 32) == 0;
    if (fd >= 0) close(fd);
    ASSERT_GE(fd, 0);
    if (!sized) GTEST_SKIP() << "this file system holds no sparse 4 GiB file";
  }
  packtest::ExpectRefusedBeforeReading(
      dir.path(), [&](const std::function<void()>& run) { return ReadsBig(dir.path(), run); });
}

// A file of exactly the longest length, known from its size, is taken in, not refused: a sparse
// file of 4 GiB - 1 zeros is packed until its packed form passes a file-size limit of 64 KiB,
// after a few hundred kilobytes, which the packer then says instead of the length.
TEST(PackPosixTest, AFileOfTheLongestLengthIsTakenIn) {
  TempDir dir;
  {
    const int fd = open((dir / "big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool sized = fd >= 0 && ftruncate(fd, off_t{0xFFFFFFFF}) == 0;
    if (fd >= 0) close(fd);
    ASSERT_GE(fd, 0);
    if (!sized) GTEST_SKIP() << "this file system holds no sparse file of 4 GiB - 1";
  }
  testing_support::ProcessOptions options;
  options.fileSizeLimit = std::uint64_t{64} << 10;
  const auto run = testing_support::RunProcess(packtest::PackerPath(), {"big", "out"},
                                               dir.path().string(), options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.stderrBytes,
            packtest::Console(std::string("quorlex-pack: out: ") + std::strerror(EFBIG) + "\n"));
  EXPECT_EQ(packtest::Listing(dir.path()), (std::set<std::string>{"big"}));
}

// Whether process pid holds file open and sleeps: the packer, having opened its input, waits
// for a reader of its output FIFO.
bool HoldsAndWaits(long pid, const fs::path& file) {
  std::error_code error;
  bool holds = false;
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    std::error_code unread;
    holds = holds || fs::read_symlink(entry.path(), unread) == file;
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name = line.rfind(')');
  return holds && name != std::string::npos && line.compare(name, 3, ") S") == 0;
}

// An input cut short, grown or written in place after the packer opened it, while it waits for a
// reader of its output FIFO, is refused once read: the file would be of bytes the input never
// held together. Nothing reaches the FIFO and nothing is left behind.
TEST(PackPosixTest, AnInputChangedAfterItWasOpenedIsRefused) {
  struct Row {
    const char* name;
    void (*change)(int fd);
  };
  const Row rows[] = {
      {"truncated", [](int fd) { EXPECT_EQ(ftruncate(fd, 1000), 0); }},
      {"grown", [](int fd) { EXPECT_EQ(pwrite(fd, "more", 4, 300000), 4); }},
      {"written in place", [](int fd) { EXPECT_EQ(pwrite(fd, "W", 1, 100), 1); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    TempDir temporary;
    WriteFileBytes(dir / "big", AsString(packtest::Text(300000, 2)));
    // Times long past, so that a write now changes them whatever the clock's grain.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "big").c_str(), past, 0), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::atomic<long> child{0};
    testing_support::ProcessOptions options;
    options.environment = {"TMPDIR=" + temporary.path().string()};
    options.timeoutSeconds = testing_support::kHangSeconds;
    options.onStarted = [&](long pid) { child = pid; };
    testing_support::ProcessResult run;
    std::thread packer([&] {
      run = testing_support::RunProcess(packtest::PackerPath(), {"big", "pipe"},
                                        dir.path().string(), options);
    });
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(testing_support::kHangSeconds);
    while (!(child != 0 && HoldsAndWaits(child, fs::canonical(dir / "big"))) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    {
      const int fd = open((dir / "big").c_str(), O_WRONLY | O_CLOEXEC);
      EXPECT_GE(fd, 0);
      if (fd >= 0) {
        row.change(fd);
        close(fd);
      }
    }
    // The packer goes on once its output has a reader, which reads to the end.
    std::string received;
    const int reader = open((dir / "pipe").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(reader, 0);
    char buffer[4096];
    for (ssize_t got = 0; reader >= 0 && (got = read(reader, buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<std::size_t>(got));
    }
    if (reader >= 0) close(reader);
    packer.join();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.stderrBytes, "quorlex-pack: big: changed while it was opened\n");
    EXPECT_EQ(received, "");
    EXPECT_EQ(packtest::Listing(dir.path()), (std::set<std::string>{"big", "pipe"}));
    EXPECT_TRUE(fs::is_empty(temporary.path()));
  }
}

// How many bytes the packed file of an input of zeros decodes to, read in pieces so that a file
// of hundreds of megabytes needs no more memory than one: every literal must be zero, which
// keeps every window cell zero, so a reference copies zeros wherever it points; nothing when a
// literal is not zero, the header does not state that count, or the file ends inside a group.
std::optional<std::uint64_t> ZerosDecodedFrom(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> piece(std::size_t{1} << 20);
  std::size_t at = 0;
  std::size_t end = 0;
  const auto next = [&]() -> int {
    if (at == end) {
      in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      end = static_cast<std::size_t>(in.gcount());
      at = 0;
      if (end == 0) return -1;
    }
    return static_cast<unsigned char>(piece[at++]);
  };
  std::uint64_t header = 0;
  for (int k = 0; k < 4; ++k) {
    const int byte = next();
    if (byte < 0) return std::nullopt;
    header |= static_cast<std::uint64_t>(byte) << (8 * k);
  }
  std::uint64_t decoded = 0;
  for (int flags = next(); flags >= 0; flags = next()) {
    for (int bit = 0; bit < 8; ++bit) {
      const int first = next();
      if (first < 0) return std::nullopt;
      if ((flags >> bit) & 1) {
        if (first != 0) return std::nullopt;
        ++decoded;
      } else {
        const int second = next();
        if (second < 0) return std::nullopt;
        decoded += static_cast<std::uint64_t>(second & 0x0F) + 3;
      }
    }
  }
  if (header != decoded) return std::nullopt;
  return decoded;
}

// The longest length the header states, known from the file's size before a byte is read, is
// packed, not refused: a sparse file of 4 GiB - 1 zeros.
TEST(PackPosixTest, AFileOfTheLongestLengthIsPacked) {
  if (std::getenv("QUORLEX_LONG_TESTS") == nullptr) {
    GTEST_SKIP() << "packs a file of 4 GiB - 1 bytes, minutes on a fast build: set "
                    "QUORLEX_LONG_TESTS=1";
  }
  constexpr std::uint64_t kLongest = 0xFFFFFFFFu;
  TempDir dir;
  {
    const int fd = open((dir / "big").c_str(), O_WRONLY | O_CREAT, 0600);
    const bool sized = fd >= 0 && ftruncate(fd, static_cast<off_t>(kLongest)) == 0;
    if (fd >= 0) close(fd);
    ASSERT_GE(fd, 0);
    if (!sized) GTEST_SKIP() << "this file system holds no sparse file of 4 GiB - 1";
  }
  const auto run = packtest::RunPacker({"big", "out"}, dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stderrBytes, "");
  EXPECT_EQ(run.stdoutBytes, "");
  EXPECT_EQ(packtest::Listing(dir.path()), (std::set<std::string>{"big", "out"}));
  EXPECT_EQ(ZerosDecodedFrom(dir / "out"), std::optional<std::uint64_t>(kLongest));
}

TEST(PackPosixTest, AnEndlessDeviceIsRefusedOnceItPassesTheLongestLength) {
  if (std::getenv("QUORLEX_LONG_TESTS") == nullptr) {
    GTEST_SKIP() << "packs 4 GiB of /dev/zero, minutes on a fast build: set QUORLEX_LONG_TESTS=1";
  }
  const std::string whyNot = testing_support::WhyNoDevice("/dev/zero");
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  TempDir dir;
  testing_support::ProcessOptions options;
  options.devices = {{"/dev/zero", (dir / "zero").string()}};
  const auto run = packtest::RunPacker({"zero", "out"}, dir.path(), options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.stderrBytes,
            "quorlex-pack: zero: cannot pack more than 4294967295 bytes: the input goes on "
            "past the longest length the 32-bit header can state\n");
  EXPECT_EQ(packtest::Listing(dir.path()), (std::set<std::string>{"zero"}));
}

// The path of program in one of PATH's directories, or nothing.
std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

// One system call as strace -f -y logs it: "PID name(arguments) = result".
struct TracedCall {
  std::string name;
  std::string args;
  bool succeeded;
};

std::vector<TracedCall> ReadTrace(const fs::path& file) {
  std::vector<TracedCall> calls;
  std::istringstream lines(ReadFileBytes(file));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t open = line.find('(');
    const std::size_t result = line.rfind(" = ");
    const std::size_t close = line.rfind(')', result);
    if (open == std::string::npos || result == std::string::npos || close == std::string::npos ||
        close < open) {
      continue;  // "+++ exited with 0 +++" and the like
    }
    const std::size_t name = line.find_last_of(' ', open) + 1;  // after the process id
    const std::string value = line.substr(result + 3);
    calls.push_back({line.substr(name, open - name), line.substr(open + 1, close - open - 1),
                     value == "0" || value.rfind("0 ", 0) == 0});
  }
  return calls;
}

// The quoted strings among a call's arguments: the paths of a rename.
std::vector<std::string> Quoted(const std::string& args) {
  std::vector<std::string> texts;
  for (std::size_t at = args.find('"'); at != std::string::npos;) {
    const std::size_t end = args.find('"', at + 1);
    if (end == std::string::npos) break;
    texts.push_back(args.substr(at + 1, end - at - 1));
    at = args.find('"', end + 1);
  }
  return texts;
}

std::string BaseName(const std::string& path) { return fs::path(path).filename().string(); }

// The packed file is on disk before it replaces the output: strace shows the temporary file
// flushed (fsync or fdatasync of its descriptor) before the rename that puts it over out. A file
// made without a name gets one for the rename, linked from its descriptor through /proc, whose
// flush is that descriptor's.
TEST(PackPosixTest, TheTemporaryFileIsFlushedBeforeItIsRenamedOverTheOutput) {
  if (testing_support::UnderEmulator()) {
    GTEST_SKIP() << "strace cannot follow a program started through an emulator";
  }
  const std::string strace = OnPath("strace");
  if (strace.empty()) GTEST_SKIP() << "no strace here, so the flush before the rename is unseen";
  TempDir dir;
  const std::string input = AsString(packtest::Text(100000, 7));
  WriteFileBytes(dir / "in", input);
  WriteFileBytes(dir / "out", "the old output");
  const fs::path trace = dir / "trace";
  // A sanitizer build's leak check cannot stop a traced process to look; other tests look.
  const auto run = testing_support::RunProcess(
      strace,
      {"-f", "-y", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2,linkat", "-o",
       trace.string(), "-E", "ASAN_OPTIONS=detect_leaks=0",
       fs::absolute(packtest::PackerPath()).string(), "-f", "in", "out"},
      dir.path().string());
  if (run.exitStatus != 0 && ReadFileBytes(trace).size() < 2 &&
      run.stderrBytes.find("ptrace") != std::string::npos) {
    GTEST_SKIP() << "strace may not trace here: " << run.stderrBytes;
  }
  ASSERT_EQ(run.exitStatus, 0) << run.stderrBytes;
  packtest::ExpectDecodesTo(ReadFileBytes(dir / "out"), input, false);

  const std::vector<TracedCall> calls = ReadTrace(trace);
  std::size_t renameAt = calls.size();
  std::string temporary;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const std::vector<std::string> paths = Quoted(calls[k].args);
    if (calls[k].name.rfind("rename", 0) == 0 && calls[k].succeeded && paths.size() == 2 &&
        BaseName(paths[1]) == "out") {
      EXPECT_EQ(renameAt, calls.size()) << "out was renamed over twice";
      renameAt = k;
      temporary = BaseName(paths[0]);
    }
  }
  ASSERT_LT(renameAt, calls.size()) << "no rename over out in the trace:\n" << ReadFileBytes(trace);
  EXPECT_NE(temporary, "out");
  // The descriptor the temporary name was linked from, if it was made without one.
  std::string linkedFrom;
  for (std::size_t k = 0; k < renameAt; ++k) {
    const std::vector<std::string> paths = Quoted(calls[k].args);
    const std::string proc = "/proc/self/fd/";
    if (calls[k].name == "linkat" && calls[k].succeeded && paths.size() == 2 &&
        BaseName(paths[1]) == temporary && paths[0].rfind(proc, 0) == 0) {
      linkedFrom = paths[0].substr(proc.size());
    }
  }
  bool flushed = false;
  for (std::size_t k = 0; k < renameAt; ++k) {
    const std::string& args = calls[k].args;
    const std::size_t open = args.find('<');
    const std::size_t close = args.rfind('>');
    const bool isFlush =
        (calls[k].name == "fsync" || calls[k].name == "fdatasync") && calls[k].succeeded;
    const bool ofTemporary =
        linkedFrom.empty() ? open != std::string::npos && close > open &&
                                 BaseName(args.substr(open + 1, close - open - 1)) == temporary
                           : args.substr(0, open) == linkedFrom;
    flushed = flushed || (isFlush && ofTemporary);
  }
  EXPECT_TRUE(flushed) << temporary << " was not flushed before its rename:\n"
                       << ReadFileBytes(trace);
}

// A 64 KiB file system mounted for one test, or the reason there is none.
class SmallFileSystem final {
 public:
  explicit SmallFileSystem(fs::path at) : at_(std::move(at)) {
    fs::create_directory(at_);
    if (geteuid() != 0) {
      why_ = "mounting a small tmpfs needs root";
    } else if (mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      why_ = std::string("this machine lets no tmpfs be mounted: ") + std::strerror(errno);
    }
  }
  ~SmallFileSystem() {
    if (why_.empty()) umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  const std::string& WhyNot() const { return why_; }

 private:
  fs::path at_;
  std::string why_;
};

struct FullRow {
  const char* name;
  std::vector<std::string> args;
  // Files in the small file system beforehand, which must keep their bytes.
  std::vector<std::string> files;
  std::string stderrBytes;
};

TEST(PackPosixTest, AFullFileSystemLeavesEveryFileAsItWas) {
  // 40,000 random bytes pack to about 45,000: the file and its packed copy need more than 64 KiB.
  const std::string input = AsString(packtest::Random(40000, 9));
  const std::string filler(30000, 'x');
  const std::string old = "the old output";
  auto contentOf = [&](const std::string& name) -> const std::string& {
    if (name == "f") return input;
    return name == "filler" ? filler : old;
  };
  const std::string full = ": No space left on device\n";
  const FullRow rows[] = {
      {"in place", {"-f", "small/f", "small/f"}, {"f"}, "quorlex-pack: small/f" + full},
      {"a new output", {"small/f", "small/out"}, {"f"}, "quorlex-pack: small/out" + full},
      {"an old output",
       {"-f", "small/f", "small/out"},
       {"f", "out"},
       "quorlex-pack: small/out" + full},
      {"from outside",
       {"-f", "f", "small/out"},
       {"out", "filler"},
       "quorlex-pack: small/out" + full},
  };
  for (const FullRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const SmallFileSystem small(dir / "small");
    if (!small.WhyNot().empty()) GTEST_SKIP() << small.WhyNot();
    WriteFileBytes(dir / "f", input);
    for (const std::string& name : row.files) WriteFileBytes(dir / "small" / name, contentOf(name));
    const auto run = packtest::RunPacker(row.args, dir.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.stderrBytes, packtest::Console(row.stderrBytes));
    EXPECT_EQ(run.stdoutBytes, "");
    const std::set<std::string> names(row.files.begin(), row.files.end());
    EXPECT_EQ(packtest::Listing(dir / "small"), names);
    for (const std::string& name : row.files) {
      EXPECT_TRUE(ReadFileBytes(dir / "small" / name) == contentOf(name)) << name << " changed";
    }
  }
}

// The spool file of an output written in place lives in the system's temporary directory, so a
// failure there names that directory, not standard output: TMPDIR missing, not a directory,
// past a file-size limit, or full. Nothing reaches standard output, and nothing is left.
TEST(PackPosixTest, AFailingSpoolNamesTheTemporaryDirectory) {
  // Valgrind keeps files of its own in TMPDIR, so it cannot start the child where TMPDIR is
  // missing, a file or full; the native run covers these rows.
  if (testing_support::UnderValgrind()) GTEST_SKIP() << "valgrind needs a usable TMPDIR itself";
  struct Row {
    const char* name;
    std::string (*place)(const fs::path& dir);  // the TMPDIR, in the test's directory
    std::uint64_t fileSizeLimit;
    int error;
  };
  const Row rows[] = {
      {"missing", [](const fs::path& dir) { return (dir / "missing").string(); }, 0, ENOENT},
      {"a file",
       [](const fs::path& dir) {
         WriteFileBytes(dir / "file", "x");
         return (dir / "file").string();
       },
       0, ENOTDIR},
      {"past a file-size limit", [](const fs::path& dir) { return dir.string(); }, 4096, EFBIG},
      {"full", [](const fs::path& dir) { return (dir / "small").string(); }, 0, ENOSPC},
  };
  // 40,000 random bytes pack to more than 40,000, more than the limit or the full file system take.
  const std::string input = AsString(packtest::Random(40000, 3));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    TempDir temporary;
    WriteFileBytes(dir / "in", input);
    std::optional<SmallFileSystem> small;
    if (row.error == ENOSPC) {
      small.emplace(temporary / "small");
      // The last row, so that the others have run when it cannot.
      if (!small->WhyNot().empty()) GTEST_SKIP() << small->WhyNot();
      WriteFileBytes(temporary / "small" / "ballast", std::string(60000, 'b'));
    }
    const std::string place = row.place(temporary.path());
    testing_support::ProcessOptions options;
    options.environment = {"TMPDIR=" + place};
    if (row.fileSizeLimit != 0) options.fileSizeLimit = row.fileSizeLimit;
    const auto run = testing_support::RunProcess(packtest::PackerPath(), {"in", "-"},
                                                 dir.path().string(), options);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.stderrBytes, "quorlex-pack: " + place + ": " + std::strerror(row.error) + "\n");
    EXPECT_EQ(run.stdoutBytes, "");
    EXPECT_EQ(packtest::Listing(dir.path()), (std::set<std::string>{"in"}));
    std::set<std::string> left = packtest::Listing(temporary.path());
    left.erase("file");
    left.erase("small");
    EXPECT_TRUE(left.empty());
    if (small) {
      EXPECT_EQ(packtest::Listing(temporary / "small"), std::set<std::string>{"ballast"});
    }
  }
}

// A pipe that delivers its input over two and a half seconds, whatever the machine's speed: on a
// terminal the line shows the bytes read and the rate (a pipe has no size), and is cleared at the
// end, before the note of a cut last group; the file is the one a run without a terminal writes.
TEST(PackPosixTest, OnATerminalAProgressLineFollowsASlowPipe) {
  struct Row {
    const char* name;
    std::string input;
    bool cut;
  };
  const Row rows[] = {
      {"whole groups", AsString(packtest::Text(std::size_t{25} * 32768, 6)), false},
      {"a cut last group", AsString(packtest::NoRepeats(std::size_t{25} * 32768 + 7)), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string note = row.cut ? packtest::CutNote() : "";
    std::string files[2];
    std::string terminalBytes;
    for (const bool terminal : {false, true}) {
      TempDir dir;
      ASSERT_EQ(mkfifo((dir / "in").c_str(), 0600), 0);
      std::thread feeder = FeedFifo(dir / "in", row.input, std::chrono::milliseconds(100));
      testing_support::ProcessOptions options;
      options.stderrTo =
          terminal ? testing_support::StderrTo::kTerminal : testing_support::StderrTo::kPipe;
      options.timeoutSeconds = testing_support::kHangSeconds;
      const auto run = testing_support::RunProcess(packtest::PackerPath(), {"in", "out"},
                                                   dir.path().string(), options);
      feeder.join();
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.stdoutBytes, "");
      files[terminal ? 1 : 0] = ReadFileBytes(dir / "out");
      if (terminal) {
        terminalBytes = run.stderrBytes;
      } else {
        EXPECT_EQ(run.stderrBytes, note);
      }
    }
    EXPECT_EQ(files[1], files[0]);
    packtest::ExpectDecodesTo(files[1], row.input, row.cut);
    ASSERT_EQ(terminalBytes.rfind("\rquorlex-pack: ", 0), 0u) << terminalBytes;
    EXPECT_NE(terminalBytes.find(" KB, "), std::string::npos) << terminalBytes;
    EXPECT_NE(terminalBytes.find("/s"), std::string::npos) << terminalBytes;
    EXPECT_EQ(terminalBytes.find('%'), std::string::npos) << terminalBytes;
    // The note comes last, its line end made CR LF by the terminal.
    std::string noteOnTerminal = note;
    if (row.cut) noteOnTerminal.insert(noteOnTerminal.size() - 1, "\r");
    ASSERT_GT(terminalBytes.size(), noteOnTerminal.size() + 2);
    ASSERT_EQ(terminalBytes.substr(terminalBytes.size() - noteOnTerminal.size()), noteOnTerminal)
        << terminalBytes;
    const std::string line = terminalBytes.substr(0, terminalBytes.size() - noteOnTerminal.size());
    // Before it, the last draw is blanked out: a carriage return, spaces, a carriage return.
    const std::size_t lastDraw = line.rfind('\r', line.size() - 2);
    ASSERT_NE(lastDraw, std::string::npos);
    EXPECT_EQ(line.back(), '\r');
    EXPECT_EQ(line.find_first_not_of(' ', lastDraw + 1), line.size() - 1);
  }
}

}  // namespace
