// IReplacementFile on POSIX hosts: the next content of an output, and how it takes the output's
// place.
//
// Divisions of this file:
//   - the content: the output's own descriptor when written in place, a spool file when that
//     content is rewritten as it goes, else a temporary file in the output's directory
//   - writes and reads of the content
//   - the commit: permissions and owner, fsync, a check that no open holds the old file, then,
//     with the ending signals blocked, the link of an unnamed file and the rename over the
//     output, and the directory's fsync
//
// An unnamed temporary file (O_TMPFILE) is linked only once complete, under a short name
// ".quorlex-XXXXXX" (through /proc/self/fd) renamed at once over the output, or straight under
// the output's own name when only a new file may take it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/IFileError.h"
#include "platform/IOutputFile.h"
#include "platform/IReplacementFile.h"
#include "platform/posix/FileApiPosix.h"
#include "platform/posix/FileHostsPosix.h"
#include "platform/posix/TemporaryFilesPosix.h"

using platform::LinkTemporary;
using platform::MakeSpool;
using platform::MakeTemporary;
using platform::MakeUnnamed;
using platform::ProcName;
using platform::SignalsBlocked;
using platform::Spare;
using platform::TemporaryDirectory;
using platform::ThrowLastError;

namespace {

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

// The permissions of a new file: 0666 less the umask.
mode_t UsualMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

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
  char name[platform::kTemporaryNameSize] = {};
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

void IReplacementFile::HostDeleter::operator()(Host* host) const { delete host; }

void IReplacementFile::MakeOnHost(bool rewritable) {
  host_.reset(new Host);
  const IOutputFile::Host& out = *output_.host_;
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
  if (!host_) return;
  if (!host_->direct && host_->fd >= 0) close(host_->fd);
  if (host_->slot >= 0) {
    const SignalsBlocked blocked;
    if (!host_->committed) (void)unlinkat(output_.host_->directory, host_->name, 0);
    Spare(host_->slot);
  }
}

// Not const: it changes the file behind the descriptor.
// NOLINTNEXTLINE(readability-make-member-function-const)
void IReplacementFile::AppendOnHost(const std::uint8_t* bytes, std::size_t length) {
  if (!WriteAll(host_->fd, bytes, length, -1)) host_->Fail();
}

// Not const: it changes the file behind the descriptor.
// NOLINTNEXTLINE(readability-make-member-function-const)
void IReplacementFile::OverwriteOnHost(std::uint64_t offset, const std::uint8_t* bytes,
                                       std::size_t length) {
  if (host_->direct) throw IFileError(IFileError::Kind::kSystem, ESPIPE);
  if (!WriteAll(host_->fd, bytes, length, static_cast<off_t>(offset))) host_->Fail();
}

// Not const: it moves the file position or changes the file behind the descriptor.
// NOLINTNEXTLINE(readability-make-member-function-const)
std::size_t IReplacementFile::ReadAtOnHost(std::uint64_t offset, std::uint8_t* bytes,
                                           std::size_t length) {
  if (host_->direct) throw IFileError(IFileError::Kind::kSystem, ESPIPE);
  const std::size_t asked = length < SSIZE_MAX ? length : SSIZE_MAX;
  for (;;) {
    const ssize_t got = pread(host_->fd, bytes, asked, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) host_->Fail();
  }
}

void IReplacementFile::CommitOnHost() {
  const IOutputFile::Host& out = *output_.host_;
  if (host_->direct) return;
  if (host_->spool) {
    std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
    for (std::uint64_t at = 0;;) {
      const std::size_t got = ReadAtOnHost(at, chunk.data(), chunk.size());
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
    const std::uint32_t wanted = output_.newPermissions_;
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

  const bool mayReplace = output_.MayReplaceName(out.existed);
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
