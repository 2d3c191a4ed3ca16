// IFileStream and the file layer on what only a POSIX host has: the always-full device, the
// per-process directories of descriptors under any spelling, and two processes racing to open
// one file, each stopped by the test at the steps of its open.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/FileApi.h"
#include "platform/StandardStreams.h"
#include "platform/posix/FileApiPosix.h"
#include "platform/posix/StandardStreamsPosix.h"
#include "stream/IFileStream.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// In a child that sees the always-full device at a file of the test's: the write throws, with the
// offset unmoved.
TEST(FileStreamPosix, WriteToAFullDeviceThrows) {
  const std::string whyNot = testing_support::WhyNoDevice("/dev/full");
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  const TempDir dir;
  const std::string full = (dir / "full").string();
  // What the child found, by its exit status.
  enum Found { kThrown, kNotCreated, kNoException, kOtherDescription, kOffsetMoved };
  const int found = testing_support::RunWithDevices({{"/dev/full", full}}, [&full] {
    IFileStream stream;
    if (!stream.Create(full.c_str())) return kNotCreated;
    try {
      stream.Write8(0x41);
      return kNoException;
    } catch (const IDataStream::EOFException& e) {
      if (std::strcmp(e.description, "IFileStream::WriteBuf: write error") != 0) {
        return kOtherDescription;
      }
    }
    return stream.GetOffset() == 0 ? kThrown : kOffsetMoved;
  });
  EXPECT_EQ(found, kThrown);
  EXPECT_EQ(testing_support::ReadFileBytes(full), "");
}

// A path and the descriptor the layer must take it for: the system resolves the directory, so
// every spelling of this process's descriptors (or a thread's) is one, and nothing else is.
struct StreamName {
  const char* name;
  std::string (*spell)(const TempDir& dir);
  int descriptor;
};

const StreamName kStreamNames[] = {
    {"a doubled slash", [](const TempDir&) { return std::string("/dev/fd//1"); }, 1},
    {"the thread's own", [](const TempDir&) { return std::string("/proc/thread-self/fd/2"); }, 2},
    {"a dot-dot segment", [](const TempDir&) { return std::string("/proc/self/fd/../fd/0"); }, 0},
    {"slashes everywhere", [](const TempDir&) { return std::string("//proc//self//fd//1"); }, 1},
    {"a link to the directory",
     [](const TempDir& dir) {
       fs::create_symlink("/proc/self/fd", dir / "fds");
       return (dir / "fds" / "2").string();
     },
     2},
    {"a chain of links, one relative",
     [](const TempDir& dir) {
       fs::create_symlink("/proc/thread-self/fd/1", dir / "first");
       fs::create_symlink("first", dir / "second");
       return (dir / "second").string();
     },
     1},
    {"an ordinary file named as a number",
     [](const TempDir& dir) {
       testing_support::WriteFileBytes(dir / "1", "");
       return (dir / "1").string();
     },
     -1},
    {"a numeric name in another directory of the process",
     [](const TempDir&) { return std::string("/proc/self/fdinfo/1"); }, -1},
    {"a name that is not a number", [](const TempDir&) { return std::string("/dev/fd//1x"); }, -1},
};

TEST(FileStreamPosix, EverySpellingOfTheProcesssDescriptorsIsTheDescriptor) {
  for (const StreamName& row : kStreamNames) {
    SCOPED_TRACE(row.name);
    const TempDir dir;
    const std::string path = row.spell(dir);
    EXPECT_EQ(platform::StandardStreamOf(path.c_str()), row.descriptor) << path;
    // Descriptor 2 may be the same file as 1, which then names standard output too.
    if (row.descriptor != 2) {
      EXPECT_EQ(platform::NamesStandardOutput(path.c_str()), row.descriptor == 1) << path;
    }
  }
}

// --- two opens racing ---------------------------------------------------------------------------

// Where a child's open stands, as it tells the test: one byte per step (PauseOpensAt), then its
// answer.
constexpr char kGateBusy = 'g';
constexpr char kProbing = 'c';
constexpr char kProbed = 'p';
constexpr char kGranted = 'y';
constexpr char kRefused = 'n';

// The child's ends of its two pipes, for the pause it installs.
int noteFd = -1;
int goFd = -1;

// Says where the open stands and, except while it waits at the gate, waits for the test's word.
void PauseForTheTest(platform::OpenStep step) {
  char note = kGateBusy;
  if (step == platform::OpenStep::kProbing) note = kProbing;
  if (step == platform::OpenStep::kProbed) note = kProbed;
  (void)!write(noteFd, &note, 1);
  char go = 0;
  if (step != platform::OpenStep::kGateBusy) (void)!read(goFd, &go, 1);
}

// A forked child that opens path as the log does (writing, sharing reads only), stopping at each
// step until the test lets it go on, says whether it was granted, and holds the file until the
// test ends it.
class RacingOpen final {
 public:
  explicit RacingOpen(const std::string& path) {
    int notes[2];
    int gos[2];
    if (pipe(notes) != 0 || pipe(gos) != 0) throw std::system_error(errno, std::generic_category());
    pid_ = fork();
    if (pid_ == 0) {
      close(notes[0]);
      close(gos[1]);
      noteFd = notes[1];
      goFd = gos[0];
      platform::PauseOpensAt(PauseForTheTest);
      HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      const char answer = file != INVALID_HANDLE_VALUE ? kGranted : kRefused;
      (void)!write(noteFd, &answer, 1);
      char end = 0;
      (void)!read(goFd, &end, 1);
      _exit(0);
    }
    close(notes[1]);
    close(gos[0]);
    notes_ = notes[0];
    go_ = gos[1];
  }
  ~RacingOpen() {
    close(go_);
    close(notes_);
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
  }
  RacingOpen(const RacingOpen&) = delete;
  RacingOpen& operator=(const RacingOpen&) = delete;

  // The child's next word, or 0 when it has gone quiet for the hang ceiling or ended.
  char Next() {
    pollfd ready{notes_, POLLIN, 0};
    char note = 0;
    if (poll(&ready, 1, static_cast<int>(testing_support::kHangSeconds * 1000)) != 1 ||
        read(notes_, &note, 1) != 1) {
      return 0;
    }
    paused_ = note == kProbing || note == kProbed;
    return note;
  }

  // Lets a stopped child go on.
  void Go() {
    const char go = 'g';
    (void)!write(go_, &go, 1);
    paused_ = false;
  }

  // Lets the child go on through every step to its answer, which it returns.
  char Answer() {
    for (;;) {
      if (paused_) Go();
      const char note = Next();
      if (note != kGateBusy && !paused_) return note;
    }
  }

 private:
  pid_t pid_ = -1;
  int notes_ = -1;
  int go_ = -1;
  bool paused_ = false;
};

// The one order of two writers' opens that the gate exists for: A has made its claims and not yet
// probed, and B comes. B must wait at the gate; were it let through, B would claim beside A, both
// would see the other's claims, and neither would have the file. Each child stops at each step,
// so the order is the test's, whatever the machine's speed.
TEST(FileStreamPosix, OfTwoRacingOpensExactlyOneWins) {
  const TempDir dir;
  const std::string path = (dir / "debug.log").string();
  testing_support::WriteFileBytes(path, "");
  RacingOpen a(path);
  ASSERT_EQ(a.Next(), kProbing);
  RacingOpen b(path);
  const char first = b.Next();
  EXPECT_EQ(first, kGateBusy) << "the second open was not held at the gate";
  a.Go();
  ASSERT_EQ(a.Next(), kProbed);
  // Let through, B probes now, while A still holds its claims.
  if (first == kProbing) {
    b.Go();
    EXPECT_EQ(b.Next(), kProbed);
  }
  EXPECT_EQ(a.Answer(), kGranted);
  EXPECT_EQ(b.Answer(), kRefused);
}

}  // namespace
