// The standard streams of a POSIX process, as the file layer takes them.
//
// Divisions of this file:
//   - the streams found closed at the start, noted once (PrepareStandardStreams)
//   - names of the streams by their spelling: /dev/stdin, /dev/fd/N, /proc/self/fd/N, ...
//   - names that the system resolves to this process's descriptors, and links to them (LookAt)
//   - duplicates of the inherited descriptors, and standard output's last close
//
// A standard stream named by a path is the descriptor the process inherited, never a new open of
// the file behind it: its offset and append mode stay the shell's. A descriptor found closed at
// the start is opened on the null device the wrong way round, so that no file of the program takes
// its number, and every use of it still fails as on a closed descriptor.

#include "platform/posix/StandardStreamsPosix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/StandardStreams.h"

namespace {

// Standard descriptors that PrepareStandardStreams found closed, one bit each, and what its
// first call made of a reader that leaves.
unsigned closedAtStart = 0;
bool streamsPrepared = false;
platform::LeavingReader preparedReader = platform::LeavingReader::kFailsTheWrite;

// The descriptor that one of the standard-stream names spells, by its text alone; -1 for any
// other text.
int SpelledStandardStream(const char* path) {
  if (std::strcmp(path, "/dev/stdin") == 0) return 0;
  if (std::strcmp(path, "/dev/stdout") == 0) return 1;
  if (std::strcmp(path, "/dev/stderr") == 0) return 2;
  const char* number = nullptr;
  constexpr char kDevFd[] = "/dev/fd/";
  constexpr char kSelfFd[] = "/proc/self/fd/";
  if (std::strncmp(path, kDevFd, sizeof kDevFd - 1) == 0) {
    number = path + sizeof kDevFd - 1;
  } else if (std::strncmp(path, kSelfFd, sizeof kSelfFd - 1) == 0) {
    number = path + sizeof kSelfFd - 1;
  } else if (std::strncmp(path, "/proc/", 6) == 0) {
    // /proc/<pid>/fd/N of this very process.
    char* end = nullptr;
    const long pid = std::strtol(path + 6, &end, 10);
    if (end == path + 6 || pid != static_cast<long>(getpid()) ||
        std::strncmp(end, "/fd/", 4) != 0) {
      return -1;
    }
    number = end + 4;
  } else {
    return -1;
  }
  if (*number < '0' || *number > '9') return -1;
  long fd = 0;
  for (; *number != '\0'; ++number) {
    if (*number < '0' || *number > '9') return -1;
    fd = fd * 10 + (*number - '0');
    if (fd > INT_MAX) return -1;
  }
  return static_cast<int>(fd);
}

// The descriptor number that name spells as the system's per-process directories spell their
// entries (digits, no leading zero); -1 for any other name.
int DescriptorNumber(const char* name, std::size_t length) {
  if (length == 0 || length > 9 || (name[0] == '0' && length > 1)) return -1;
  int fd = 0;
  for (std::size_t k = 0; k < length; ++k) {
    if (name[k] < '0' || name[k] > '9') return -1;
    fd = fd * 10 + (name[k] - '0');
  }
  return fd;
}

// Whether directory, as realpath gives it, is this process's directory of descriptors, or one of
// its threads': the system's own names for it (/proc/self/fd, /proc/thread-self/fd, /dev/fd)
// lead there.
bool IsOwnDescriptorDirectory(const char* directory) {
  char self[PATH_MAX];
  if (realpath("/proc/self", self) == nullptr) return false;
  const std::size_t length = std::strlen(self);
  if (std::strncmp(directory, self, length) != 0) return false;
  const char* rest = directory + length;
  if (std::strcmp(rest, "/fd") == 0) return true;
  constexpr char kTask[] = "/task/";
  if (std::strncmp(rest, kTask, sizeof kTask - 1) != 0) return false;
  rest += sizeof kTask - 1;
  const char* digits = rest;
  while (*rest >= '0' && *rest <= '9') ++rest;
  return rest != digits && std::strcmp(rest, "/fd") == 0;
}

// The descriptor of this process that path names through a directory of descriptors, however
// that directory is spelled (doubled slashes, dot-dot, links), asking the system where it leads;
// -1 for any other path. Only a numeric last name costs a look, so other paths cost no call.
int ResolvedStandardStream(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash == nullptr ? path : slash + 1;
  const int fd = DescriptorNumber(name, std::strlen(name));
  if (fd < 0) return -1;
  char directory[PATH_MAX];
  if (slash == nullptr) {
    std::strcpy(directory, ".");
  } else {
    const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    if (length >= sizeof directory) return -1;
    std::memcpy(directory, path, length);
    directory[length] = '\0';
  }
  char resolved[PATH_MAX];
  if (realpath(directory, resolved) == nullptr) return -1;
  return IsOwnDescriptorDirectory(resolved) ? fd : -1;
}

// The standard stream that path itself names, by its spelling or where the system resolves it;
// -1 for any other path.
int StandardStreamNamed(const char* path) {
  const int spelled = SpelledStandardStream(path);
  return spelled >= 0 ? spelled : ResolvedStandardStream(path);
}

}  // namespace

namespace platform {

PathLook LookAt(const char* path) {
  PathLook look;
  look.standard = StandardStreamNamed(path);
  if (look.standard >= 0) return look;
  struct stat info {};
  if (lstat(path, &info) != 0) return look;
  if (!S_ISLNK(info.st_mode)) {
    look.regularOrNothing = S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
    return look;
  }
  char current[PATH_MAX];
  char target[PATH_MAX];
  if (std::strlen(path) >= sizeof current) return look;
  std::strcpy(current, path);
  // As many links as the system itself follows in a row.
  for (int hop = 0; hop < 40; ++hop) {
    const ssize_t length = readlink(current, target, sizeof target - 1);
    if (length <= 0) break;
    target[length] = '\0';
    if (target[0] == '/') {
      std::strcpy(current, target);
    } else {
      // Relative to the link's own directory.
      char* slash = std::strrchr(current, '/');
      const std::size_t keep = slash == nullptr ? 0 : static_cast<std::size_t>(slash - current) + 1;
      if (keep + static_cast<std::size_t>(length) >= sizeof current) break;
      std::memcpy(current + keep, target, static_cast<std::size_t>(length) + 1);
    }
    look.standard = StandardStreamNamed(current);
    if (look.standard >= 0) return look;
    if (lstat(current, &info) != 0 || !S_ISLNK(info.st_mode)) break;
  }
  if (stat(path, &info) == 0)
    look.regularOrNothing = S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
  return look;
}

LeavingReader PrepareStandardStreams(LeavingReader reader) {
  if (streamsPrepared) return preparedReader;
  streamsPrepared = true;
  preparedReader = reader;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closedAtStart |= 1u << static_cast<unsigned>(fd);
    // The wrong way round, so that a write to a closed standard output still fails with EBADF.
    const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    // open takes the lowest free descriptor, which is fd itself.
    if (opened >= 0 && opened != fd) close(opened);
  }
  if (reader == LeavingReader::kFailsTheWrite) std::signal(SIGPIPE, SIG_IGN);
  // A file-size limit (ulimit -f) then fails the write that passes it, as a full disk does,
  // which every program reports, instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  return reader;
}

bool NamesStandardOutput(const char* path) {
  const int fd = LookAt(path).standard;
  if (fd == 1) return true;
  if (fd < 0 || (fd <= 2 && (closedAtStart & (1u << static_cast<unsigned>(fd))) != 0)) return false;
  struct stat named {};
  struct stat output {};
  return fstat(fd, &named) == 0 && fstat(1, &output) == 0 && named.st_dev == output.st_dev &&
         named.st_ino == output.st_ino;
}

int StandardStreamOf(const char* path) { return LookAt(path).standard; }

int DuplicateStandardStream(int fd, DWORD access) {
  if (fd <= 2 && (closedAtStart & (1u << static_cast<unsigned>(fd))) != 0) {
    errno = EBADF;
    return -1;
  }
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return -1;
  const int mode = fcntl(copy, F_GETFL) & O_ACCMODE;
  const bool reads = mode == O_RDONLY || mode == O_RDWR;
  const bool writes = mode == O_WRONLY || mode == O_RDWR;
  if (((access & GENERIC_READ) != 0 && !reads) || ((access & GENERIC_WRITE) != 0 && !writes)) {
    close(copy);
    errno = EBADF;
    return -1;
  }
  return copy;
}

bool CloseStandardOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return false;
  // The descriptor's last close is where a file system may report a late failure.
  return close(1) == 0;
}

}  // namespace platform
