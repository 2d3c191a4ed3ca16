// IOutputFile on POSIX hosts: the output opened through the system first (open for writing,
// without waiting), so that the kernel's own checks decide; then a standard stream's duplicate,
// a pipe, terminal or device written in place, or a regular file found existing (the rules of
// IOutputFile.cpp), a link to one followed, or a name not taken yet, replaced later in its
// directory.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "platform/IOutputFile.h"
#include "platform/StandardStreams.h"
#include "platform/posix/FileApiPosix.h"
#include "platform/posix/FileHostsPosix.h"
#include "platform/posix/StandardStreamsPosix.h"

using platform::ErrorOf;
using platform::ThrowLastError;

namespace {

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

}  // namespace

void IOutputFile::HostDeleter::operator()(Host* host) const { delete host; }

void IOutputFile::OpenOnHost() {
  host_.reset(new Host);
  platform::PrepareStandardStreams();
  // Passing a file size limit (ulimit -f) fails a write, which is reported and cleaned up,
  // instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string& path = path_;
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
  // The system's refusal of a regular file that exists, which the rule may overrule.
  std::optional<IFileError> refusal;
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
    // A regular file this process may not write is replaced as the rule says (with -f, as rm -f
    // would remove it), unless the refusal was a rule of the path itself (a link the system will
    // not follow), which the look below meets again.
    const int writeError = errno;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw ErrorOf(writeError);
    host_->existed = true;
    refusal = ErrorOf(writeError);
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
    CheckExisting((info.st_mode & S_IWUSR) != 0, refusal ? &*refusal : nullptr);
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
