#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "platform/IOutputFile.h"
#include "platform/posix/FileApiPosix.h"

// What the POSIX host keeps of the programs' input and output files, which the files that
// implement them, their replacements and their comparisons share, and how it reports a failure.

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

struct IOutputFile::Host {
  // Written in place: the output's own descriptor.
  int fd = -1;
  // Replaced: the directory the output's name is in, that name, and the file it named, if any.
  int directory = -1;
  bool directorySyncs = true;
  std::string name;
  bool existed = false;
  struct stat old {};
};

namespace platform {

// The failure that an open of the layer gave as error: a sharing conflict, or an errno value.
inline IFileError ErrorOf(int error) {
  if (error == kSharingConflict) return IFileError(IFileError::Kind::kInUse);
  return IFileError(IFileError::Kind::kSystem, static_cast<unsigned long>(error));
}

// Throws the failure of the system call just made.
[[noreturn]] inline void ThrowLastError() { throw IFileError::LastSystemError(); }

}  // namespace platform
