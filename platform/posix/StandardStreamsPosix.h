#pragma once

#include "platform/posix/PlatformFile.h"

// What the POSIX layer knows of the standard streams beyond platform/StandardStreams.h, for the
// rest of platform/posix: the descriptors that paths name, and duplicates of them.
namespace platform {

// What a path is to the layer before it is opened.
struct PathLook {
  // The standard stream the path names (StandardStreamOf), or -1.
  int standard = -1;
  // Whether the path names a regular file, a directory or nothing yet (when not a stream).
  bool regularOrNothing = true;
};

// Looks at path: its spelling and where its directory leads, then whether it is a symbolic link,
// then, for a link, the chain of links to a standard stream's name or else what the link names.
// The look at the name comes before the link is followed, since a descriptor's own entry is a
// link to the file behind it, which is not the stream. A path whose last name is not a number,
// and that is no link, costs one lstat.
PathLook LookAt(const char* path);

// The descriptor that path names as a standard stream: 0, 1 and 2 for /dev/stdin, /dev/stdout
// and /dev/stderr, N for /dev/fd/N, /proc/self/fd/N, /proc/<this process>/fd/N and any other
// path whose directory the system resolves to this process's descriptors or one of its
// threads' (/dev/fd//N, /proc/thread-self/fd/N, /proc/self/fd/../fd/N), the same through a
// chain of symbolic links to one of these; -1 for any other path.
int StandardStreamOf(const char* path);

// A close-on-exec duplicate, numbered 3 or above, of standard descriptor fd for access
// (GENERIC_READ, GENERIC_WRITE or both); -1 with errno EBADF when fd was closed when the process
// started, is not open, or is not open for that access.
int DuplicateStandardStream(int fd, DWORD access);

}  // namespace platform
