// IFileStream and the file layer on what only a POSIX host has: the always-full device, the
// per-process directories of descriptors under any spelling, two processes racing to open one
// file, each stopped by the test at the steps of its open, and the layer's own table of handles
// used from many threads at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

// --- handles on many threads --------------------------------------------------------------------

// Lets threads go only once all of them are there, so that their work overlaps.
class StartLine final {
 public:
  explicit StartLine(int threads) : waiting_(threads) {}
  void Wait() {
    --waiting_;
    while (waiting_.load() > 0) std::this_thread::yield();
  }

 private:
  std::atomic<int> waiting_;
};

// Threads that each open, read and close many files of their own at once, each holding dozens open
// while the others open theirs, so that the table of handles grows while handles are read through:
// every read gives its own file's bytes and every close finds its handle.
TEST(FileStreamPosix, HandlesAreUsedFromManyThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr std::size_t kHeld = 40;
  constexpr int kRounds = 25;
  const TempDir dir;
  const auto contentOf = [](int thread, std::size_t file) {
    std::string content;
    for (std::size_t k = 0; k < 4 + file % 5; ++k) {
      content += "thread " + std::to_string(thread) + " file " + std::to_string(file) + "\n";
    }
    return content;
  };
  const auto pathOf = [&dir](int thread, std::size_t file) {
    return (dir / (std::to_string(thread) + "-" + std::to_string(file))).string();
  };
  for (int thread = 0; thread < kThreads; ++thread) {
    for (std::size_t file = 0; file < kHeld; ++file) {
      testing_support::WriteFileBytes(pathOf(thread, file), contentOf(thread, file));
    }
  }
  std::atomic<int> faults{0};
  std::string firstFault;
  std::mutex faultLock;
  const auto fault = [&](const std::string& what) {
    const std::lock_guard<std::mutex> guard(faultLock);
    if (faults++ == 0) firstFault = what;
  };
  StartLine start(kThreads);
  const auto work = [&](int thread) {
    start.Wait();
    std::vector<HANDLE> files(kHeld, INVALID_HANDLE_VALUE);
    std::vector<std::string> read(kHeld);
    for (int round = 0; round < kRounds; ++round) {
      // Each open is followed by a piece of every file held, so reads go on while tables grow.
      for (std::size_t file = 0; file < kHeld; ++file) {
        files[file] = CreateFileA(pathOf(thread, file).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (files[file] == INVALID_HANDLE_VALUE) fault("refused " + pathOf(thread, file));
        read[file].clear();
        for (std::size_t held = 0; held <= file; ++held) {
          char piece[5];
          DWORD got = 0;
          if (ReadFile(files[held], piece, sizeof piece, &got, nullptr) == 0) {
            fault("read failed: " + pathOf(thread, held));
          }
          read[held].append(piece, got);
        }
      }
      for (std::size_t file = 0; file < kHeld; ++file) {
        char rest[256];
        DWORD got = 0;
        while (ReadFile(files[file], rest, sizeof rest, &got, nullptr) != 0 && got > 0) {
          read[file].append(rest, got);
        }
        if (read[file] != contentOf(thread, file)) fault("other bytes in " + pathOf(thread, file));
        if (CloseHandle(files[file]) == 0) fault("close failed: " + pathOf(thread, file));
      }
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int thread = 0; thread < kThreads; ++thread) threads.emplace_back(work, thread);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(faults.load(), 0) << "the first: " << firstFault;
}

// Threads that open one file at once for writing, sharing nothing, with only the rules within the
// process to decide: in every round exactly one is granted it, as on Windows.
TEST(FileStreamPosix, OfThreadsOpeningOneFileExactlyOneWins) {
  constexpr std::size_t kThreads = 8;
  constexpr int kRounds = 300;
  const TempDir dir;
  const std::string path = (dir / "one").string();
  testing_support::WriteFileBytes(path, "");
  platform::UseCrossProcessLocks(false);
  int roundsNotOne = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<HANDLE> got(kThreads, INVALID_HANDLE_VALUE);
    StartLine start(static_cast<int>(kThreads));
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (std::size_t thread = 0; thread < kThreads; ++thread) {
      threads.emplace_back([&, thread] {
        start.Wait();
        got[thread] = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      });
    }
    for (std::thread& thread : threads) thread.join();
    int granted = 0;
    for (HANDLE file : got) {
      if (file == INVALID_HANDLE_VALUE) continue;
      ++granted;
      CloseHandle(file);
    }
    if (granted != 1) ++roundsNotOne;
  }
  platform::UseCrossProcessLocks(true);
  EXPECT_EQ(roundsNotOne, 0) << "of " << kRounds << " rounds";
}

}  // namespace
