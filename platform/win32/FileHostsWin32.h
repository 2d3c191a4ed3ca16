#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "platform/IOutputFile.h"

// What the Windows host keeps of the programs' input and output files, which the files that
// implement them, their replacements and their comparisons share, and the calls they share.

struct IInputFile::Host {
  HANDLE handle = INVALID_HANDLE_VALUE;
  // The file as it was when opened, and for a file read with its size, the bytes read since.
  BY_HANDLE_FILE_INFORMATION identity{};
  bool onDisk = false;
  std::uint64_t consumed = 0;
};

struct IOutputFile::Host {
  // Written in place: the output's own handle.
  HANDLE handle = INVALID_HANDLE_VALUE;
  // Replaced: the file it named, if any.
  bool existed = false;
  BY_HANDLE_FILE_INFORMATION old{};
};

namespace platform {

// Throws the failure of the call just made.
[[noreturn]] inline void ThrowLastError() { throw IFileError::LastSystemError(); }

// One call moves at most this much, so a count always fits a DWORD.
inline constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

// Moves the file position to offset from method's origin; false on failure.
inline bool MoveTo(HANDLE file, std::uint64_t offset, DWORD method) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, distance, nullptr, method) != 0;
}

// Writes all of length bytes at the file position; false, with the last error set, unless it did.
inline bool WriteAll(HANDLE file, const std::uint8_t* bytes, std::size_t length) {
  while (length > 0) {
    DWORD done = 0;
    const auto count = static_cast<DWORD>(length < kMostPerCall ? length : kMostPerCall);
    if (!WriteFile(file, bytes, count, &done, nullptr)) return false;
    if (done == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes += done;
    length -= done;
  }
  return true;
}

// Reads up to length bytes and returns their count, 0 at the end (a pipe whose writer left
// included); throws IFileError when the read fails.
inline std::size_t ReadSome(HANDLE file, std::uint8_t* bytes, std::size_t length) {
  DWORD got = 0;
  const auto count = static_cast<DWORD>(length < kMostPerCall ? length : kMostPerCall);
  if (!ReadFile(file, bytes, count, &got, nullptr)) {
    // The writer of a pipe closed its end: the input is over.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    ThrowLastError();
  }
  return got;
}

// The directory of path as Windows spells one: before its last separator, or its drive.
inline std::string DirectoryOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/:");
  if (separator == std::string::npos) return ".";
  if (path[separator] == ':') return path.substr(0, separator + 1);
  if (separator == 0) return path.substr(0, 1);
  return path.substr(0, separator);
}

// The volume and index that identify an open file; false for one that is not on a disk.
inline bool IdentityOf(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) != 0;
}

}  // namespace platform
