// The packer's files on POSIX hosts: plain descriptors, mkstemp, fsync and rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/IInputFile.h"
#include "platform/IReplacementFile.h"
#include "stream/IException.h"

namespace {

constexpr std::intptr_t kClosed = -1;

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// Writes all of length bytes at offset, or at the file position when offset is negative.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t length, off_t offset) {
  while (length > 0) {
    const ssize_t done = offset < 0 ? write(fd, bytes, length) : pwrite(fd, bytes, length, offset);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    const auto count = static_cast<std::size_t>(done);
    bytes += count;
    length -= count;
    if (offset >= 0) offset += static_cast<off_t>(count);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

IInputFile::IInputFile(const std::string& path) : handle_(kClosed) {
  int fd = -1;
  do {
    fd = open(path.c_str(), O_RDONLY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw IException(__FILE__, __LINE__, "cannot open the input");
  handle_ = fd;
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    Close();
    throw IException(__FILE__, __LINE__, "the input is a directory");
  }
  if (S_ISREG(info.st_mode)) size_ = static_cast<std::uint64_t>(info.st_size);
}

IInputFile::IInputFile(StandardInput /*standardInput*/) : handle_(STDIN_FILENO), owned_(false) {
  struct stat info {};
  if (fstat(STDIN_FILENO, &info) != 0) {
    handle_ = kClosed;
    throw IException(__FILE__, __LINE__, "there is no standard input");
  }
  if (S_ISDIR(info.st_mode)) {
    handle_ = kClosed;
    throw IException(__FILE__, __LINE__, "the input is a directory");
  }
}

IInputFile::~IInputFile() { Close(); }

// Not const: it moves the file position or changes the file behind the descriptor.
// NOLINTNEXTLINE(readability-make-member-function-const)
std::size_t IInputFile::Read(std::uint8_t* bytes, std::size_t length) {
  for (;;) {
    const ssize_t got = read(Fd(handle_), bytes, length);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw IException(__FILE__, __LINE__, "cannot read the input");
  }
}

void IInputFile::Close() {
  if (handle_ != kClosed && owned_) close(Fd(handle_));
  handle_ = kClosed;
}

IReplacementFile::IReplacementFile(const std::string& target) : target_(target), handle_(kClosed) {
  // A link is followed, so the file it names is replaced and the link stays.
  std::vector<char> resolved(PATH_MAX + 1);
  struct stat link {};
  if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
      realpath(target.c_str(), resolved.data()) != nullptr) {
    target_ = resolved.data();
  }
  struct stat info {};
  const bool exists = stat(target_.c_str(), &info) == 0;
  intoDevice_ = exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
  std::string directory = DirectoryOf(target_);
  if (intoDevice_) {
    const char* temporaryDirectory = std::getenv("TMPDIR");
    directory =
        temporaryDirectory != nullptr && *temporaryDirectory != '\0' ? temporaryDirectory : "/tmp";
  }
  std::string pattern = directory + "/.quorlex-pack-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw IException(__FILE__, __LINE__, "cannot create a temporary file");
  handle_ = fd;
  temporary_ = pattern;
  // The new file gets the mode the old one had, or what a newly created file would get.
  mode_t mode = 0;
  if (exists && !intoDevice_) {
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
}

IReplacementFile::~IReplacementFile() {
  if (handle_ != kClosed) close(Fd(handle_));
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
}

// Not const: it moves the file position or changes the file behind the descriptor.
// NOLINTNEXTLINE(readability-make-member-function-const)
void IReplacementFile::Append(const std::uint8_t* bytes, std::size_t length) {
  if (!WriteAll(Fd(handle_), bytes, length, -1)) {
    throw IException(__FILE__, __LINE__, "cannot write the temporary file");
  }
}

// Not const: it moves the file position or changes the file behind the descriptor.
// NOLINTNEXTLINE(readability-make-member-function-const)
void IReplacementFile::Overwrite(std::uint64_t offset, const std::uint8_t* bytes,
                                 std::size_t length) {
  if (!WriteAll(Fd(handle_), bytes, length, static_cast<off_t>(offset))) {
    throw IException(__FILE__, __LINE__, "cannot write the temporary file");
  }
}

// Not const: it moves the file position or changes the file behind the descriptor.
// NOLINTNEXTLINE(readability-make-member-function-const)
std::size_t IReplacementFile::ReadAt(std::uint64_t offset, std::uint8_t* bytes,
                                     std::size_t length) {
  for (;;) {
    const ssize_t got = pread(Fd(handle_), bytes, length, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw IException(__FILE__, __LINE__, "cannot read the temporary file");
  }
}

void IReplacementFile::Commit() {
  const int fd = Fd(handle_);
  if (intoDevice_) {
    int into = -1;
    do {
      into = open(target_.c_str(), O_WRONLY);
    } while (into < 0 && errno == EINTR);
    if (into < 0) throw IException(__FILE__, __LINE__, "cannot open the output");
    std::vector<std::uint8_t> chunk(std::size_t{64} << 10);
    bool copied = true;
    for (std::uint64_t at = 0; copied;) {
      const std::size_t got = ReadAt(at, chunk.data(), chunk.size());
      if (got == 0) break;
      copied = WriteAll(into, chunk.data(), got, -1);
      at += got;
    }
    if (close(into) != 0 || !copied) {
      throw IException(__FILE__, __LINE__, "cannot write the output");
    }
    return;
  }
  // Renamed only once its bytes are on disk, so a crash leaves the old file or the new one.
  if (fsync(fd) != 0) throw IException(__FILE__, __LINE__, "cannot flush the temporary file");
  handle_ = kClosed;
  if (close(fd) != 0) throw IException(__FILE__, __LINE__, "cannot close the temporary file");
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    throw IException(__FILE__, __LINE__, "cannot rename the temporary file");
  }
  committed_ = true;
  // The rename itself reaches the disk with the directory.
  const int directory = open(DirectoryOf(target_).c_str(), O_RDONLY);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
}
