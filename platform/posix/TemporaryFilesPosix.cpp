// The temporary and spool files of the POSIX file layer.
//
// Divisions of this file:
//   - removal on signals: the table of named temporary files, and the handler that removes them
//     before the signal ends the process as it would have
//   - names: ".quorlex-XXXXXX", fresh at every call and in every process
//   - the files: unnamed (O_TMPFILE) where the file system has them, linked only once complete;
//     named from the start elsewhere; the spool in the system's temporary directory
//
// A file that no name points to goes with the process however it ends, SIGKILL included. One
// named from the start is in the table while it has its name, and the handler of every signal
// whose default ends the process removes it first; the table is plain data, changed only while
// those signals are blocked.

#include "platform/posix/TemporaryFilesPosix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/IFileError.h"
#include "platform/posix/FileHostsPosix.h"

using platform::kTemporaryNameSize;
using platform::SignalsBlocked;
using platform::ThrowLastError;

namespace {

// --- removal on signals -------------------------------------------------------------------------

// Temporary files that a signal must not leave behind: a directory's descriptor and a name in it.
// The handler reads this table, so it is plain data, changed only while the signals are blocked.
struct Doomed {
  int directory;
  char name[kTemporaryNameSize];
};
constexpr std::size_t kMostDoomed = 16;
Doomed doomed[kMostDoomed];
volatile std::sig_atomic_t doomedUsed[kMostDoomed];

// Every signal whose default action ends the process and that a handler can catch: those of the
// terminal, the timers, the limits, the user's, the faults and the real-time ones.
const sigset_t& EndingSignals() {
  static const sigset_t set = [] {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                             SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                             SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS}) {
      sigaddset(&signals, signal);
    }
#if defined(SIGSTKFLT)
    sigaddset(&signals, SIGSTKFLT);
#endif
#if defined(SIGPWR)
    sigaddset(&signals, SIGPWR);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&signals, signal);
#endif
    return signals;
  }();
  return set;
}

extern "C" void RemoveTemporariesAndDie(int signal) {
  for (std::size_t k = 0; k < kMostDoomed; ++k) {
    if (doomedUsed[k] != 0) (void)unlinkat(doomed[k].directory, doomed[k].name, 0);
  }
  // The signal is blocked while its handler runs: raised now, it ends the process, with the
  // default action, as soon as the handler returns.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Installs the handler once, the first time a temporary file has a name, for every ending signal
// whose action is still the default: one that the process was started ignoring, as nohup does,
// stays ignored, and one that a sanitizer or a debugger handles stays theirs.
void HandleEndingSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndDie;
  action.sa_mask = EndingSignals();
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction old {};
    if (sigismember(&EndingSignals(), signal) == 1 && sigaction(signal, nullptr, &old) == 0 &&
        (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL) {
      sigaction(signal, &action, nullptr);
    }
  }
}

// A slot of the table, taken while the signals are blocked; -1 when all are taken.
int Doom(int directory, const char* name) {
  HandleEndingSignals();
  for (std::size_t k = 0; k < kMostDoomed; ++k) {
    if (doomedUsed[k] != 0) continue;
    doomed[k].directory = directory;
    const std::size_t length = strnlen(name, sizeof doomed[k].name - 1);
    std::memcpy(doomed[k].name, name, length);
    doomed[k].name[length] = '\0';
    doomedUsed[k] = 1;
    return static_cast<int>(k);
  }
  return -1;
}

// --- temporary files ----------------------------------------------------------------------------

// Six letters or digits, different at every call and from every other process.
void RandomSuffix(char* out) {
  static std::uint64_t state = 0;
  if (state == 0) {
    std::timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    state = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^
            static_cast<std::uint64_t>(now.tv_sec) ^ (static_cast<std::uint64_t>(getpid()) << 40) ^
            0x9E3779B97F4A7C15ULL;
  }
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int k = 0; k < 6; ++k) {
    // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const std::uint64_t value = state * 0x2545F4914F6CDD1DULL;
    out[k] = kAlphabet[(value >> 58) % (sizeof kAlphabet - 1)];
  }
  out[6] = '\0';
}

// A fresh name ".quorlex-XXXXXX", short whatever the output's.
void TemporaryName(char (&name)[kTemporaryNameSize]) {
  std::memcpy(name, ".quorlex-", 9);
  RandomSuffix(name + 9);
}

bool unnamedFiles = true;

}  // namespace

namespace platform {

SignalsBlocked::SignalsBlocked() { sigprocmask(SIG_BLOCK, &EndingSignals(), &saved_); }

SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void Spare(int slot) {
  if (slot >= 0) doomedUsed[slot] = 0;
}

int MakeUnnamed(int directory) {
  if (!unnamedFiles) return -1;
  int fd = -1;
  do {
    fd = openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat own {};
  struct stat linked {};
  if (fstat(fd, &own) != 0 || stat(ProcName(fd).text, &linked) != 0 ||
      own.st_dev != linked.st_dev || own.st_ino != linked.st_ino) {
    close(fd);
    return -1;
  }
  return fd;
}

int MakeTemporary(int directory, char (&name)[kTemporaryNameSize], int& slot) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    TemporaryName(name);
    const SignalsBlocked blocked;
    int fd = -1;
    do {
      fd = openat(directory, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) ThrowLastError();
    slot = Doom(directory, name);
    if (slot < 0) {
      (void)unlinkat(directory, name, 0);
      close(fd);
      throw IFileError(IFileError::Kind::kSystem, EMFILE);
    }
    return fd;
  }
  throw IFileError(IFileError::Kind::kSystem, EEXIST);
}

void LinkTemporary(int fd, int directory, char (&name)[kTemporaryNameSize], int& slot) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    TemporaryName(name);
    if (linkat(AT_FDCWD, ProcName(fd).text, directory, name, AT_SYMLINK_FOLLOW) == 0) {
      slot = Doom(directory, name);
      if (slot >= 0) return;
      (void)unlinkat(directory, name, 0);
      throw IFileError(IFileError::Kind::kSystem, EMFILE);
    }
    if (errno != EEXIST) ThrowLastError();
  }
  throw IFileError(IFileError::Kind::kSystem, EEXIST);
}

std::string TemporaryDirectory() {
  const char* place = std::getenv("TMPDIR");
  return place == nullptr || *place == '\0' ? "/tmp" : place;
}

int MakeSpool(const std::string& place) {
  int fd = -1;
  if (unnamedFiles) {
    fd = open(place.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
  }
  // A file system without unnamed files: a named one, at once unnamed.
  const int directory = open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) throw IFileError::LastSystemError().At(place);
  char name[kTemporaryNameSize];
  int slot = -1;
  try {
    fd = MakeTemporary(directory, name, slot);
  } catch (const IFileError& error) {
    close(directory);
    throw error.At(place);
  }
  {
    const SignalsBlocked blocked;
    (void)unlinkat(directory, name, 0);
    Spare(slot);
  }
  close(directory);
  return fd;
}

void UseUnnamedTemporaryFiles(bool on) { unnamedFiles = on; }

}  // namespace platform
