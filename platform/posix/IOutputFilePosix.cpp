// The programs' input and output files on POSIX hosts, over the same handles as the streams: an
// input held as IFileStream::Open holds it; an output opened through the system first and then
// either written in place or replaced through a temporary file beside it (openat with O_EXCL,
// fsync, renameat, the directory's fsync), whose name a handler of SIGINT, SIGTERM and SIGHUP
// removes before the process ends as the signal would have ended it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "platform/IOutputFile.h"
#include "platform/IReplacementFile.h"
#include "platform/StandardStreams.h"
#include "platform/posix/FileApiPosix.h"
#include "platform/posix/TemporaryFilesPosix.h"

namespace {

IFileError ErrorOf(int error) {
  if (error == platform::kSharingConflict) return IFileError(IFileError::Kind::kInUse);
  return IFileError(IFileError::Kind::kSystem, static_cast<unsigned long>(error));
}

[[noreturn]] void ThrowLastError() { throw IFileError::LastSystemError(); }

// Writes all of length bytes at offset, or at the file position when offset is negative.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t length, off_t offset) {
  while (length > 0) {
    const std::size_t asked = length < SSIZE_MAX ? length : SSIZE_MAX;
    const ssize_t done = offset < 0 ? write(fd, bytes, asked) : pwrite(fd, bytes, asked, offset);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return false;
    if (done == 0) {
      errno = EIO;
      return false;
    }
    const auto count = static_cast<std::size_t>(done);
    bytes += count;
    length -= count;
    if (offset >= 0) offset += static_cast<off_t>(count);
  }
  return true;
}

// --- removal on signals -------------------------------------------------------------------------

// Temporary files that a signal must not leave behind: a directory's descriptor and a name in it.
// The handler reads this table, so it is plain data, changed only while the signals are blocked.
struct Doomed {
  int directory;
  char name[32];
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

// Blocks the ending signals for its lifetime, so that the table and the files it names change
// together, and no signal ends the process between a file's link and its rename.
class SignalsBlocked {
 public:
  SignalsBlocked() { sigprocmask(SIG_BLOCK, &EndingSignals(), &saved_); }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_{};
};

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

void Spare(int slot) {
  if (slot >= 0) doomedUsed[slot] = 0;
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
void TemporaryName(char (&name)[32]) {
  std::memcpy(name, ".quorlex-", 9);
  RandomSuffix(name + 9);
}

bool unnamedFiles = true;

// The name through which the system links an open file that has none.
struct ProcName {
  explicit ProcName(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
  char text[32] = {};
};

// A new file in directory that no name points to, readable and writable by its owner alone, so
// that nothing of it is left however the process ends, SIGKILL included, until it is linked; or
// -1 where the file system has no such files (EOPNOTSUPP, EISDIR, EINVAL and the like), or where
// /proc is not there to link it through.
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

// A new file ".quorlex-XXXXXX" in directory, readable and writable by its owner alone, with its
// slot in the table of doomed files; its name, short whatever the output's, goes to name. Throws
// IFileError.
int MakeTemporary(int directory, char (&name)[32], int& slot) {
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

// Gives the unnamed file fd the name `name` in directory, a fresh ".quorlex-XXXXXX", with its slot
// in the table of doomed files; the signals must be blocked. Throws IFileError.
void LinkTemporary(int fd, int directory, char (&name)[32], int& slot) {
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

// The system's temporary directory: TMPDIR, or /tmp.
std::string TemporaryDirectory() {
  const char* place = std::getenv("TMPDIR");
  return place == nullptr || *place == '\0' ? "/tmp" : place;
}

// A file of its own in the system's temporary directory, place, that no name points to, so nothing
// of it is left however the process ends. Throws IFileError, at place.
int MakeSpool(const std::string& place) {
  int fd = -1;
  if (unnamedFiles) {
    fd = open(place.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
  }
  // A file system without unnamed files: a named one, at once unnamed.
  const int directory = open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) throw IFileError::LastSystemError().At(place);
  char name[32];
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

// The directory part and the last name of path.
void SplitPath(const std::string& path, std::string& directory, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    directory = ".";
    name = path;
  } else {
    directory = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

mode_t UsualMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// --- errors -------------------------------------------------------------------------------------

IFileError IFileError::LastSystemError() {
  return IFileError(Kind::kSystem, static_cast<unsigned long>(errno));
}

std::string IFileError::SystemText(unsigned long code) {
  return std::strerror(static_cast<int>(code));
}

std::string IFileError::InUseText() { return "in use by another process"; }

// --- input --------------------------------------------------------------------------------------

struct IInputFile::Host {
  HANDLE handle = INVALID_HANDLE_VALUE;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  // A regular file or a block device, whose bytes a writer of the same file changes.
  bool holdsData = false;
  // A regular file read with its size: as it was when opened, and the bytes read since.
  struct stat opened {};
  std::uint64_t consumed = 0;
};

namespace {

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

IInputFile::IInputFile(const std::string& path, bool asStream) : host_(new Host) {
  platform::PrepareStandardStreams();
  const char* name = path == "-" ? "/dev/stdin" : path.c_str();
  // A FIFO is waited for, as any program reading one waits for its writer.
  platform::OpenOptions options;
  options.readerWaits = true;
  const platform::OpenResult opened =
      platform::OpenFile(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, options);
  if (opened.handle == INVALID_HANDLE_VALUE) throw ErrorOf(opened.error);
  host_->handle = opened.handle;
  host_->fd = platform::DescriptorOf(opened.handle);
  struct stat info {};
  if (fstat(host_->fd, &info) != 0) {
    const IFileError error = IFileError::LastSystemError();
    Close();
    throw error;
  }
  host_->device = info.st_dev;
  host_->inode = info.st_ino;
  host_->holdsData = S_ISREG(info.st_mode) || S_ISBLK(info.st_mode);
  LARGE_INTEGER size{};
  if (!asStream && S_ISREG(info.st_mode) && GetFileSizeEx(opened.handle, &size)) {
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    permissions_ = static_cast<std::uint32_t>(info.st_mode & 0777);
    host_->opened = info;
  }
}

IInputFile::~IInputFile() { Close(); }

// Not const: it moves the file position or changes the file behind the descriptor.
// NOLINTNEXTLINE(readability-make-member-function-const)
std::size_t IInputFile::Read(std::uint8_t* bytes, std::size_t length) {
  const std::size_t asked = length < SSIZE_MAX ? length : SSIZE_MAX;
  ssize_t got = -1;
  do {
    got = read(host_->fd, bytes, asked);
  } while (got < 0 && errno == EINTR);
  if (got < 0) ThrowLastError();
  if (size_ == kStreamSize) return static_cast<std::size_t>(got);
  // A file read with its size must end there, as it was: one cut short, grown or written while
  // it was read would give a file of bytes it never held together. A file whose size says 0,
  // as the kernel's own files under /proc do, may hold bytes all the same.
  Host& host = *host_;
  host.consumed += static_cast<std::uint64_t>(got);
  const bool sizeKnown = size_ > 0;
  if (got > 0 && !(sizeKnown && host.consumed > size_)) return static_cast<std::size_t>(got);
  struct stat now {};
  if (got > 0 || (sizeKnown && host.consumed != size_) || fstat(host.fd, &now) != 0 ||
      now.st_size != host.opened.st_size || !SameTime(now.st_mtim, host.opened.st_mtim) ||
      !SameTime(now.st_ctim, host.opened.st_ctim)) {
    throw IFileError(IFileError::Kind::kChanged);
  }
  return 0;
}

void IInputFile::Close() {
  if (host_->handle != INVALID_HANDLE_VALUE) CloseHandle(host_->handle);
  host_->handle = INVALID_HANDLE_VALUE;
  host_->fd = -1;
}

// --- output -------------------------------------------------------------------------------------

struct IOutputFile::Host {
  IOutputFile::Rules rules;
  // Written in place: the output's own descriptor.
  int fd = -1;
  // Replaced: the directory the output's name is in, that name, and the file it named, if any.
  int directory = -1;
  bool directorySyncs = true;
  std::string name;
  bool existed = false;
  struct stat old {};
};

IOutputFile::IOutputFile(const std::string& path, const Rules& rules) : host_(new Host) {
  platform::PrepareStandardStreams();
  // Passing a file size limit (ulimit -f) fails a write, which is reported and cleaned up,
  // instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  host_->rules = rules;
  const int stream = path == "-" ? 1 : platform::StandardStreamOf(path.c_str());
  if (stream >= 0) {
    host_->fd = platform::DuplicateStandardStream(stream, GENERIC_WRITE);
    if (host_->fd < 0) ThrowLastError();
    return;
  }

  // The system's own open decides first: permissions, and links it will not follow.
  int fd = -1;
  do {
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENXIO) {
    // A FIFO that no one reads yet: waited for, as any program writing to one waits.
    do {
      fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) ThrowLastError();
  }
  struct stat info {};
  if (fd >= 0) {
    if (fstat(fd, &info) != 0) {
      const IFileError error = IFileError::LastSystemError();
      close(fd);
      throw error;
    }
    if (!S_ISREG(info.st_mode)) {
      // A pipe, a terminal or a device is written as it is, blocking as such files do.
      const int status = fcntl(fd, F_GETFL);
      if (status != -1) (void)fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
      host_->fd = fd;
      return;
    }
    close(fd);
    host_->existed = true;
  } else if (errno == EACCES || errno == EPERM) {
    // A regular file this process may not write is replaced only with force, as rm -f would
    // remove it, unless the refusal was a rule of the path itself (a link the system will not
    // follow), which the look below meets again.
    const int writeError = errno;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw ErrorOf(writeError);
    host_->existed = true;
    const bool ownerMayWrite = (info.st_mode & S_IWUSR) != 0;
    if (!rules.force && ownerMayWrite && !rules.replaceOnlyWhenForced) throw ErrorOf(writeError);
  } else if (errno == ENOENT) {
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      throw IFileError(IFileError::Kind::kDanglingLink);
    }
  } else {
    ThrowLastError();
  }

  std::string target = path;
  if (host_->existed) {
    host_->old = info;
    if (rules.replaceOnlyWhenForced && !rules.force) throw IFileError(IFileError::Kind::kExists);
    if ((info.st_mode & S_IWUSR) == 0 && !rules.force) {
      throw IFileError(IFileError::Kind::kWriteProtected);
    }
    // The file a link names is replaced, and the link stays.
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char* resolved = realpath(path.c_str(), nullptr);
      if (resolved == nullptr) ThrowLastError();
      target = resolved;
      // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): realpath allocated it
      std::free(resolved);
    }
  }
  std::string directory;
  SplitPath(target, directory, host_->name);
  if (host_->name.empty()) throw IFileError(IFileError::Kind::kSystem, ENOENT);
  host_->directory = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (host_->directory < 0 && errno == EACCES) {
    // A directory that may be written but not listed is still one to put a file in.
    host_->directory = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    host_->directorySyncs = false;
  }
  if (host_->directory < 0) ThrowLastError();
  if (host_->existed) {
    // The name must still stand for the file that was opened.
    struct stat now {};
    if (fstatat(host_->directory, host_->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != info.st_dev || now.st_ino != info.st_ino) {
      close(host_->directory);
      host_->directory = -1;
      throw IFileError(IFileError::Kind::kChanged);
    }
  }
}

IOutputFile::~IOutputFile() {
  if (host_->fd >= 0) close(host_->fd);
  if (host_->directory >= 0) close(host_->directory);
}

bool IOutputFile::InPlace() const { return host_->fd >= 0; }

bool IOutputFile::IsFileOf(const IInputFile& input) const {
  struct stat info {};
  if (host_->fd >= 0) {
    if (fstat(host_->fd, &info) != 0) return false;
  } else if (host_->existed) {
    info = host_->old;
  } else {
    return false;
  }
  return input.host_->handle != INVALID_HANDLE_VALUE && input.host_->holdsData &&
         info.st_dev == input.host_->device && info.st_ino == input.host_->inode;
}

// --- replacement --------------------------------------------------------------------------------

struct IReplacementFile::Host {
  // The file written: the temporary or spool file, or the output's own descriptor when direct.
  int fd = -1;
  bool direct = false;
  bool spool = false;
  // The spool file's directory, which its failures name.
  std::string place;
  // A temporary file without a name until it is complete, or else with one from the start.
  bool unnamed = false;
  // A temporary file's name in the output's directory, and its slot in the table of the doomed.
  char name[32] = {};
  int slot = -1;
  bool committed = false;

  // The failure of the system call just made on the file written.
  [[noreturn]] void Fail() const {
    const IFileError error = IFileError::LastSystemError();
    if (spool) throw error.At(place);
    throw error;
  }

  // Closes the file written, which a failing close reports as a failing write would.
  void Close() {
    const int closing = fd;
    fd = -1;
    if (close(closing) != 0) Fail();
  }
};

IReplacementFile::IReplacementFile(IOutputFile& output, bool rewritable)
    : output_(output), host_(new Host) {
  const IOutputFile::Host& out = *output.host_;
  if (out.fd >= 0 && !rewritable) {
    host_->direct = true;
    host_->fd = out.fd;
  } else if (out.fd >= 0) {
    host_->spool = true;
    host_->place = TemporaryDirectory();
    host_->fd = MakeSpool(host_->place);
  } else {
    host_->fd = MakeUnnamed(out.directory);
    host_->unnamed = host_->fd >= 0;
    if (!host_->unnamed) host_->fd = MakeTemporary(out.directory, host_->name, host_->slot);
  }
}

IReplacementFile::~IReplacementFile() {
  if (!host_->direct && host_->fd >= 0) close(host_->fd);
  if (host_->slot >= 0) {
    const SignalsBlocked blocked;
    if (!host_->committed) (void)unlinkat(output_.host_->directory, host_->name, 0);
    Spare(host_->slot);
  }
}

// Not const: it changes the file behind the descriptor.
// NOLINTNEXTLINE(readability-make-member-function-const)
void IReplacementFile::Append(const std::uint8_t* bytes, std::size_t length) {
  if (!WriteAll(host_->fd, bytes, length, -1)) host_->Fail();
}

// Not const: it changes the file behind the descriptor.
// NOLINTNEXTLINE(readability-make-member-function-const)
void IReplacementFile::Overwrite(std::uint64_t offset, const std::uint8_t* bytes,
                                 std::size_t length) {
  if (host_->direct) throw std::logic_error("IReplacementFile::Overwrite: written in place");
  if (!WriteAll(host_->fd, bytes, length, static_cast<off_t>(offset))) host_->Fail();
}

// Not const: it moves the file position or changes the file behind the descriptor.
// NOLINTNEXTLINE(readability-make-member-function-const)
std::size_t IReplacementFile::ReadAt(std::uint64_t offset, std::uint8_t* bytes,
                                     std::size_t length) {
  if (host_->direct) throw std::logic_error("IReplacementFile::ReadAt: written in place");
  const std::size_t asked = length < SSIZE_MAX ? length : SSIZE_MAX;
  for (;;) {
    const ssize_t got = pread(host_->fd, bytes, asked, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) host_->Fail();
  }
}

void IReplacementFile::Commit() {
  const IOutputFile::Host& out = *output_.host_;
  if (host_->direct) return;
  if (host_->spool) {
    std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
    for (std::uint64_t at = 0;;) {
      const std::size_t got = ReadAt(at, chunk.data(), chunk.size());
      if (got == 0) return;
      if (!WriteAll(out.fd, chunk.data(), got, -1)) ThrowLastError();
      at += got;
    }
  }

  const int fd = host_->fd;
  if (out.existed) {
    // The owner first: a change of owner clears the setuid and setgid bits.
    if (fchown(fd, out.old.st_uid, out.old.st_gid) != 0)
      (void)fchown(fd, static_cast<uid_t>(-1), out.old.st_gid);
    if (fchmod(fd, out.old.st_mode & 07777) != 0) ThrowLastError();
  } else {
    const std::uint32_t wanted = out.rules.newPermissions;
    const mode_t mode =
        wanted == IOutputFile::kUsualPermissions ? UsualMode() : static_cast<mode_t>(wanted & 0777);
    if (fchmod(fd, mode) != 0) ThrowLastError();
  }
  // Put in place only once its bytes are on disk, so a crash leaves the old file or the new one.
  if (fsync(fd) != 0) ThrowLastError();
  // An unnamed file stays open until it is linked, through its descriptor.
  if (!host_->unnamed) host_->Close();

  // No holder of the old file lets it be replaced under it, as on Windows.
  if (out.existed) {
    const int old = openat(out.directory, out.name.c_str(),
                           O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    const bool held = old >= 0 && fstat(old, &info) == 0 && S_ISREG(info.st_mode) &&
                      platform::HeldByAnyOpen(old, info.st_dev, info.st_ino);
    if (old >= 0) close(old);
    if (held) throw IFileError(IFileError::Kind::kInUse);
  }

  const bool mayReplace = out.existed || out.rules.force || !out.rules.replaceOnlyWhenForced;
  {
    // From the link to the rename no signal is taken, so the name given meanwhile is never left.
    const SignalsBlocked blocked;
    if (host_->unnamed && !mayReplace) {
      // Linked under the output's name at once: a file that appeared meanwhile is kept, as one
      // that was there at the start would be.
      const ProcName source(fd);
      if (linkat(AT_FDCWD, source.text, out.directory, out.name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST) throw IFileError(IFileError::Kind::kExists);
        ThrowLastError();
      }
      try {
        host_->Close();
      } catch (const IFileError&) {
        (void)unlinkat(out.directory, out.name.c_str(), 0);
        throw;
      }
      host_->committed = true;
    } else {
      if (host_->unnamed) {
        LinkTemporary(fd, out.directory, host_->name, host_->slot);
        host_->Close();
      }
      int renamed = -1;
      if (!mayReplace) {
        // A file that appeared meanwhile is kept, as one that was there at the start would be.
        renamed = renameat2(out.directory, host_->name, out.directory, out.name.c_str(),
                            RENAME_NOREPLACE);
        if (renamed != 0 && errno == EEXIST) throw IFileError(IFileError::Kind::kExists);
        if (renamed != 0 && errno != EINVAL && errno != ENOSYS) ThrowLastError();
      }
      if (renamed != 0)
        renamed = renameat(out.directory, host_->name, out.directory, out.name.c_str());
      if (renamed != 0) ThrowLastError();
      host_->committed = true;
      Spare(host_->slot);
      host_->slot = -1;
    }
  }
  // The new name reaches the disk with the directory.
  if (out.directorySyncs) (void)fsync(out.directory);
}

namespace platform {

void UseUnnamedTemporaryFiles(bool on) { unnamedFiles = on; }

}  // namespace platform
