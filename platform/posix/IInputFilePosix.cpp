// IInputFile on POSIX hosts: a handle of the file layer, held as IFileStream::Open holds a file
// (reading, shared with readers only), read with read(2); a regular file read with its size is
// checked at its end against the size and times it had when opened.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "platform/StandardStreams.h"
#include "platform/posix/FileApiPosix.h"
#include "platform/posix/FileHostsPosix.h"

namespace {

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

void IInputFile::HostDeleter::operator()(Host* host) const { delete host; }

void IInputFile::OpenOnHost(bool asStream) {
  host_.reset(new Host);
  platform::PrepareStandardStreams();
  const char* name = path_ == "-" ? "/dev/stdin" : path_.c_str();
  // A FIFO is waited for, as any program reading one waits for its writer.
  platform::OpenOptions options;
  options.readerWaits = true;
  const platform::OpenResult opened =
      platform::OpenFile(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, options);
  if (opened.handle == INVALID_HANDLE_VALUE) throw platform::ErrorOf(opened.error);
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
std::size_t IInputFile::ReadOnHost(std::uint8_t* bytes, std::size_t length) {
  const std::size_t asked = length < SSIZE_MAX ? length : SSIZE_MAX;
  ssize_t got = -1;
  do {
    got = read(host_->fd, bytes, asked);
  } while (got < 0 && errno == EINTR);
  if (got < 0) platform::ThrowLastError();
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
  if (!host_) return;
  if (host_->handle != INVALID_HANDLE_VALUE) CloseHandle(host_->handle);
  host_->handle = INVALID_HANDLE_VALUE;
  host_->fd = -1;
}
