// Locks on the programs' files that no program of ours takes, held by the test itself, which is
// another process to the programs: an ordinary process-associated lock or an open file
// description's over another range holds no run up and makes no file "in use". A lock where an
// open of ours would hold the gate, but held for ever, holds a run up for a bounded while only,
// and the run then says what it says of a file in use.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/FileApiPosix.h"
#include "tests/outputs/OutputsSupport.h"
#include "tests/support/Files.h"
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

// A lock of the test's own on a file; let go with the object.
class HeldLock final {
 public:
  // Takes a lock of type over length bytes from start (0 for all) on path: an open file
  // description's when openFile is set, the process's otherwise.
  HeldLock(const fs::path& path, bool openFile, short type, off_t start, off_t length)
      : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    taken_ = fd_ >= 0 && fcntl(fd_, openFile ? F_OFD_SETLK : F_SETLK, &lock) == 0;
  }
  ~HeldLock() {
    if (fd_ >= 0) close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool Taken() const { return taken_; }

 private:
  int fd_;
  bool taken_ = false;
};

constexpr off_t kGateByte = platform::kLockBase + platform::kGate;

// A stranger's lock, in each of the shapes that tell it from one of ours.
struct StrangeLock {
  const char* name;
  bool openFile;
  short type;
  off_t start;
  off_t length;
};

const StrangeLock kStrangeLocks[] = {
    {"a process's read lock on the whole file", false, F_RDLCK, 0, 0},
    {"a process's write lock on the whole file", false, F_WRLCK, 0, 0},
    {"a process's write lock on the gate's byte alone", false, F_WRLCK, kGateByte, 1},
    {"an open file's read lock over the claims and beyond", true, F_RDLCK, platform::kLockBase - 8,
     64},
    {"an open file's write lock on the whole file", true, F_WRLCK, 0, 0},
};

// A file of a run that a stranger locks, and the run.
struct LockedFile {
  Program program;
  const char* file;
};

const LockedFile kLockedFiles[] = {
    {Program::kQuorlex, "in"}, {Program::kQuorlex, "out"}, {Program::kQuorlex, "debug.log"},
    {Program::kPack, "in"},    {Program::kPack, "out"},    {Program::kView, "in"},
};

std::string InputOf(Program program) {
  return program == Program::kPack ? outputs::Text() : ExampleInput();
}

// Every run goes as it would without the lock, at once: no wait, no "in use".
TEST(LocksPosix, AStrangersLockHoldsNoRunUp) {
  for (const StrangeLock& strange : kStrangeLocks) {
    for (const LockedFile& locked : kLockedFiles) {
      SCOPED_TRACE(std::string(strange.name) + " on " + outputs::NameOf(locked.program) + "'s " +
                   locked.file);
      TempDir dir;
      WriteFileBytes(dir / "in", InputOf(locked.program));
      WriteFileBytes(dir / "out", "old");
      WriteFileBytes(dir / "debug.log", "old");
      ProcessOptions options;
      options.timeoutSeconds = testing_support::kHangSeconds;
      testing_support::ProcessResult run;
      {
        const HeldLock lock(dir / locked.file, strange.openFile, strange.type, strange.start,
                            strange.length);
        ASSERT_TRUE(lock.Taken());
        const std::vector<std::string> args = locked.program == Program::kQuorlex
                                                  ? std::vector<std::string>{"in", "out"}
                                                  : std::vector<std::string>{"-f", "in", "out"};
        run = outputs::Run(locked.program, args, dir.path(), options);
      }
      EXPECT_FALSE(run.timedOut);
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.stdoutBytes, "");
      EXPECT_EQ(run.stderrBytes, "");
      const std::string out = ReadFileBytes(dir / "out");
      switch (locked.program) {
        case Program::kQuorlex:
          EXPECT_EQ(out, ExampleOutput());
          EXPECT_EQ(ReadFileBytes(dir / "debug.log"), ExampleTrace());
          break;
        case Program::kPack:
          EXPECT_TRUE(outputs::Decoded(out) == outputs::Text());
          break;
        case Program::kView:
        case Program::kHolder:
          EXPECT_TRUE(outputs::IsReport(out));
          break;
      }
    }
  }
}

// A lock where an open of ours holds the gate, never let go: a stopped run of ours, or anybody
// who may read the file (a read lock keeps writers out). The run waits for it a bounded while,
// then says the file is in use in its own words; the decoder decodes without its log then.
struct HeldGate {
  const char* name;
  Program program;
  const char* file;
  short type;
  std::vector<std::string> args;
  const char* stdoutBytes;
  const char* stderrBytes;
  int exitStatus;
};

TEST(LocksPosix, AGateHeldForEverIsWaitedForABoundedWhile) {
  const HeldGate rows[] = {
      {"the decoder's log, by a reader",
       Program::kQuorlex,
       "debug.log",
       F_RDLCK,
       {"in", "out"},
       "couldn't open log file (debug.log)\r\n",
       "",
       0},
      {"the decoder's input",
       Program::kQuorlex,
       "in",
       F_WRLCK,
       {"in", "out"},
       "couldn't open input file (in)\r\n",
       "",
       0},
      {"the packer's input",
       Program::kPack,
       "in",
       F_WRLCK,
       {"-f", "in", "out"},
       "",
       "quorlex-pack: in: in use by another process\n",
       1},
  };
  for (const HeldGate& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFileBytes(dir / "in", InputOf(row.program));
    WriteFileBytes(dir / "debug.log", "old");
    ProcessOptions options;
    options.timeoutSeconds = testing_support::kHangSeconds;
    testing_support::ProcessResult run;
    {
      const HeldLock lock(dir / row.file, true, row.type, kGateByte, 1);
      ASSERT_TRUE(lock.Taken());
      run = outputs::Run(row.program, row.args, dir.path(), options);
    }
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, row.exitStatus);
    EXPECT_EQ(run.stdoutBytes, row.stdoutBytes);
    EXPECT_EQ(run.stderrBytes, outputs::Console(row.stderrBytes));
    EXPECT_EQ(ReadFileBytes(dir / "in"), InputOf(row.program));
    if (row.program == Program::kQuorlex && std::string(row.file) == "debug.log") {
      EXPECT_EQ(ReadFileBytes(dir / "out"), ExampleOutput());
      EXPECT_EQ(ReadFileBytes(dir / "debug.log"), "old");
    } else {
      EXPECT_EQ(outputs::Names(dir.path()), (std::set<std::string>{"debug.log", "in"}));
    }
  }
}

}  // namespace
