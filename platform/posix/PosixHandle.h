#pragma once

#include <sys/types.h>

#include "platform/posix/PlatformFile.h"

// The POSIX layer's own calls behind CreateFileA, for the rest of platform/posix.
namespace platform {

// How OpenFile opens beyond what CreateFileA's arguments say.
struct OpenOptions {
  // CREATE_ALWAYS empties a regular file once it is held; without this the file keeps its bytes
  // until EmptyFile.
  bool truncate = true;
  // A writer of a FIFO that no one reads waits for a reader; without this it is refused (ENXIO).
  bool writerWaits = true;
  // A reader of a FIFO that no one writes waits for a writer; without this it opens at once, and
  // reads the end until a writer comes.
  bool readerWaits = false;
};

// The refusal of an open whose access or sharing conflicts with another open of the file.
inline constexpr int kSharingConflict = -1;

// A handle, or INVALID_HANDLE_VALUE and why: an errno value or kSharingConflict.
struct OpenResult {
  HANDLE handle;
  int error;
};

// CreateFileA with options and the reason of a refusal. Never throws, and takes no memory from
// operator new.
OpenResult OpenFile(const char* path, DWORD access, DWORD share, DWORD disposition,
                    const OpenOptions& options);

// The descriptor behind a handle from CreateFileA, or -1 for a handle that is not open.
int DescriptorOf(HANDLE file);

// Stores the device and inode of an open handle's file; false for a handle that is not open.
bool IdentityOf(HANDLE file, dev_t& device, ino_t& inode);

// Empties the regular file of an open handle (other files have nothing to empty); false when the
// system refuses.
bool EmptyFile(HANDLE file);

// The descriptor that path names as a standard stream: 0, 1 and 2 for /dev/stdin, /dev/stdout
// and /dev/stderr, N for /dev/fd/N, /proc/self/fd/N and /proc/<this process>/fd/N, the same
// through a chain of symbolic links to one of these; -1 for any other path.
int StandardStreamOf(const char* path);

// A close-on-exec duplicate, numbered 3 or above, of standard descriptor fd for access
// (GENERIC_READ, GENERIC_WRITE or both); -1 with errno EBADF when fd was closed when the process
// started, is not open, or is not open for that access.
int DuplicateStandardStream(int fd, DWORD access);

// Whether any open of this process's handles, or any open of another process, holds the file of
// device and inode; fd is a descriptor of that file, for asking the other processes.
bool HeldByAnyOpen(int fd, dev_t device, ino_t inode);

// For tests only: off, opens skip the cross-process locks, as on a file system without them, so
// the in-process sharing rules decide alone; on by default.
void UseCrossProcessLocks(bool on);

}  // namespace platform
