// The built quorlex-pack on what only a POSIX host has: pipes (FIFOs) and devices as input and
// output, a sparse file past the header's limit, an endless device, and a full file system.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>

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

TEST(PackPosixTest, DevicesAsInputAndOutput) {
  TempDir dir;
  WriteFileBytes(dir / "in", "abcdefgh");
  const auto empty = packtest::RunPacker({"/dev/null", "out"}, dir.path());
  EXPECT_EQ(empty.exitStatus, 0);
  EXPECT_EQ(ReadFileBytes(dir / "out"), std::string(4, '\0'));

  const auto discarded = packtest::RunPacker({"in", "/dev/null"}, dir.path());
  EXPECT_EQ(discarded.exitStatus, 0);
  EXPECT_EQ(discarded.stderrBytes, "");
  struct stat info {};
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode)) << "/dev/null was replaced";

  const auto full = packtest::RunPacker({"in", "/dev/full"}, dir.path());
  EXPECT_EQ(full.exitStatus, 1);
  EXPECT_EQ(full.stderrBytes, packtest::Console("couldn't write output file (/dev/full)\n"));
  EXPECT_EQ(packtest::Listing(dir.path()), (std::set<std::string>{"in", "out"}));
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
  packtest::ExpectRefusedBeforeReading(dir.path());
}

TEST(PackPosixTest, AnEndlessDeviceIsRefusedOnceItPassesTheLongestLength) {
  if (std::getenv("QUORLEX_LONG_TESTS") == nullptr) {
    GTEST_SKIP() << "packs 4 GiB of /dev/zero, minutes on a fast build: set QUORLEX_LONG_TESTS=1";
  }
  TempDir dir;
  const auto run = packtest::RunPacker({"/dev/zero", "out"}, dir.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.stderrBytes,
            packtest::Console("cannot pack more than 4294967295 bytes: the input goes on past "
                              "the longest length the 32-bit header can state\n"));
  EXPECT_TRUE(packtest::Listing(dir.path()).empty());
}

// A 64 KiB file system mounted for one test, or the reason there is none.
class SmallFileSystem {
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
  const FullRow rows[] = {
      {"in place", {"small/f", "small/f"}, {"f"}, "couldn't write output file (small/f)\n"},
      {"a new output", {"small/f", "small/out"}, {"f"}, "couldn't write output file (small/out)\n"},
      {"an old output",
       {"small/f", "small/out"},
       {"f", "out"},
       "couldn't write output file (small/out)\n"},
      {"from outside",
       {"f", "small/out"},
       {"out", "filler"},
       "couldn't write output file (small/out)\n"},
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

// A pipe that delivers its input over two and a half seconds, whatever the machine's speed: on a
// terminal the line shows the bytes read and the rate (a pipe has no size), and is cleared at the
// end; the file is the one a run without a terminal writes.
TEST(PackPosixTest, OnATerminalAProgressLineFollowsASlowPipe) {
  const std::string input = AsString(packtest::Text(std::size_t{25} * 32768, 6));
  std::string files[2];
  std::string terminalBytes;
  for (const bool terminal : {false, true}) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "in").c_str(), 0600), 0);
    std::thread feeder = FeedFifo(dir / "in", input, std::chrono::milliseconds(100));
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
      EXPECT_EQ(run.stderrBytes, "");
    }
  }
  EXPECT_EQ(files[1], files[0]);
  packtest::ExpectDecodesTo(files[1], input, false);
  ASSERT_EQ(terminalBytes.rfind("\rquorlex-pack: ", 0), 0u) << terminalBytes;
  EXPECT_NE(terminalBytes.find(" KB, "), std::string::npos) << terminalBytes;
  EXPECT_NE(terminalBytes.find("/s"), std::string::npos) << terminalBytes;
  EXPECT_EQ(terminalBytes.find('%'), std::string::npos) << terminalBytes;
  // The last draw is blanked out: a carriage return, spaces, a carriage return.
  const std::size_t lastDraw = terminalBytes.rfind('\r', terminalBytes.size() - 2);
  ASSERT_NE(lastDraw, std::string::npos);
  EXPECT_EQ(terminalBytes.back(), '\r');
  EXPECT_EQ(terminalBytes.find_first_not_of(' ', lastDraw + 1), terminalBytes.size() - 1);
}

}  // namespace
