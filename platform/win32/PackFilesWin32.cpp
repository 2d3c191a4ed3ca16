// The packer's files on Windows: the Win32 file API, GetTempFileNameA, FlushFileBuffers and
// MoveFileExA.
#include <windows.h>

#include <vector>

#include "platform/IInputFile.h"
#include "platform/IReplacementFile.h"
#include "stream/IException.h"

namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t Stored(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
// Marks a handle that is not open, so closing can be repeated without closing anything twice.
const std::intptr_t kClosed = Stored(INVALID_HANDLE_VALUE);

// One call moves at most this much, so a count always fits a DWORD.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

bool MoveTo(HANDLE file, std::uint64_t offset, DWORD method) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, distance, nullptr, method) != 0;
}

bool WriteAll(HANDLE file, const std::uint8_t* bytes, std::size_t length) {
  while (length > 0) {
    DWORD done = 0;
    const auto count = static_cast<DWORD>(length < kMostPerCall ? length : kMostPerCall);
    // A write that succeeds but takes nothing counts as a failure; otherwise the loop would never
    // end.
    if (!WriteFile(file, bytes, count, &done, nullptr) || done == 0) return false;
    bytes += done;
    length -= done;
  }
  return true;
}

// May return fewer bytes than asked for; 0 means the end of the input when length is above 0.
std::size_t ReadSome(HANDLE file, std::uint8_t* bytes, std::size_t length) {
  DWORD got = 0;
  const auto count = static_cast<DWORD>(length < kMostPerCall ? length : kMostPerCall);
  if (!ReadFile(file, bytes, count, &got, nullptr)) {
    // The writer of a pipe closed its end: the input is over.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    throw IException(__FILE__, __LINE__, "cannot read");
  }
  return got;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/:");
  if (separator == std::string::npos) return ".";
  // The colon stays: "C:out.bin" gives "C:", the current directory of that drive, while
  // "dir\out.bin" gives "dir".
  if (path[separator] == ':') return path.substr(0, separator + 1);
  if (separator == 0) return path.substr(0, 1);
  return path.substr(0, separator);
}

}  // namespace

IInputFile::IInputFile(const std::string& path) : handle_(kClosed) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw IException(__FILE__, __LINE__, "cannot open the input");
  handle_ = Stored(file);
  LARGE_INTEGER size;
  // Only a disk file has a size to ask for; for a pipe or a device size_ keeps its initial value.
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size)) {
    size_ = static_cast<std::uint64_t>(size.QuadPart);
  }
}

// The handle belongs to the process, so owned_ is false and Close forgets it without closing it.
IInputFile::IInputFile(StandardInput /*standardInput*/) : handle_(kClosed), owned_(false) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == INVALID_HANDLE_VALUE || input == nullptr) {
    throw IException(__FILE__, __LINE__, "there is no standard input");
  }
  handle_ = Stored(input);
}

IInputFile::~IInputFile() { Close(); }

std::size_t IInputFile::Read(std::uint8_t* bytes, std::size_t length) {
  return ReadSome(Handle(handle_), bytes, length);
}

// May be called again, as the destructor does after an explicit call: the second call finds
// kClosed and closes nothing.
void IInputFile::Close() {
  if (handle_ != kClosed && owned_) CloseHandle(Handle(handle_));
  handle_ = kClosed;
}

// Everything is written to a temporary file first; the target's contents stay untouched until
// Commit.
IReplacementFile::IReplacementFile(const std::string& target) : target_(target), handle_(kClosed) {
  // A device namespace path, such as a named pipe, is never opened just to look: a pipe would
  // take that open for its one client.
  if (target.rfind("\\\\.\\", 0) == 0) {
    intoDevice_ = true;
  } else {
    // Asking for no access and sharing everything lets the look succeed while others hold the
    // file.
    const HANDLE existing =
        CreateFileA(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
      intoDevice_ = GetFileType(existing) != FILE_TYPE_DISK;
      CloseHandle(existing);
    }
  }
  // The temporary file sits beside the target because Commit's rename, made without
  // MOVEFILE_COPY_ALLOWED, cannot cross volumes. Output for a device is copied instead, so its
  // temporary file can live in the system's temporary directory.
  std::string directory = DirectoryOf(target);
  if (intoDevice_) {
    std::vector<char> path(MAX_PATH + 1);
    const DWORD length = GetTempPathA(static_cast<DWORD>(path.size()), path.data());
    // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small; both
    // fall back to the current directory.
    directory = length > 0 && length < path.size() ? std::string(path.data(), length) : ".";
  }
  std::vector<char> name(MAX_PATH + 1);
  // With 0 as the number, the call picks an unused name and creates an empty file under it, which
  // reserves the name. The open below therefore finds an existing file, and has to remove it on
  // failure because the destructor does not run for a constructor that throws.
  if (GetTempFileNameA(directory.c_str(), "qlx", 0, name.data()) == 0) {
    throw IException(__FILE__, __LINE__, "cannot create a temporary file");
  }
  temporary_ = name.data();
  const HANDLE file = CreateFileA(temporary_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileA(temporary_.c_str());
    throw IException(__FILE__, __LINE__, "cannot open the temporary file");
  }
  handle_ = Stored(file);
}

IReplacementFile::~IReplacementFile() {
  // The file was opened with no sharing, so it has to be closed before DeleteFileA can remove it.
  if (handle_ != kClosed) CloseHandle(Handle(handle_));
  if (!committed_ && !temporary_.empty()) DeleteFileA(temporary_.c_str());
}

void IReplacementFile::Append(const std::uint8_t* bytes, std::size_t length) {
  // Overwrite and ReadAt move the same file pointer, so each append first goes back to the end.
  if (!MoveTo(Handle(handle_), 0, FILE_END) || !WriteAll(Handle(handle_), bytes, length)) {
    throw IException(__FILE__, __LINE__, "cannot write the temporary file");
  }
}

void IReplacementFile::Overwrite(std::uint64_t offset, const std::uint8_t* bytes,
                                 std::size_t length) {
  if (!MoveTo(Handle(handle_), offset, FILE_BEGIN) || !WriteAll(Handle(handle_), bytes, length)) {
    throw IException(__FILE__, __LINE__, "cannot write the temporary file");
  }
}

std::size_t IReplacementFile::ReadAt(std::uint64_t offset, std::uint8_t* bytes,
                                     std::size_t length) {
  if (!MoveTo(Handle(handle_), offset, FILE_BEGIN)) {
    throw IException(__FILE__, __LINE__, "cannot read the temporary file");
  }
  return ReadSome(Handle(handle_), bytes, length);
}

// For a device, copies the temporary file into it; for a file, flushes, closes and renames, in
// that order. After a rename the handle is gone, so nothing more can be appended, overwritten or
// read.
void IReplacementFile::Commit() {
  if (intoDevice_) {
    const HANDLE into =
        CreateFileA(target_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (into == INVALID_HANDLE_VALUE)
      throw IException(__FILE__, __LINE__, "cannot open the output");
    std::vector<std::uint8_t> chunk(std::size_t{64} << 10);
    bool copied = true;
    // ReadAt seeks to at on each round, and 0 bytes ends the loop: 100000 bytes arrive as 65536,
    // then 34464, then 0.
    for (std::uint64_t at = 0; copied;) {
      const std::size_t got = ReadAt(at, chunk.data(), chunk.size());
      if (got == 0) break;
      copied = WriteAll(into, chunk.data(), got);
      at += got;
    }
    // CloseHandle comes first in the condition so that the device is closed even when a write
    // failed.
    if (!CloseHandle(into) || !copied) {
      throw IException(__FILE__, __LINE__, "cannot write the output");
    }
    // committed_ stays false here, so the destructor deletes the temporary file once its bytes are
    // copied.
    return;
  }
  // Renamed only once its bytes are on disk, so a crash leaves the old file or the new one.
  const HANDLE file = Handle(handle_);
  if (!FlushFileBuffers(file))
    throw IException(__FILE__, __LINE__, "cannot flush the temporary file");
  // Cleared before the close, so that the destructor does not close the handle again if
  // CloseHandle fails.
  handle_ = kClosed;
  if (!CloseHandle(file)) throw IException(__FILE__, __LINE__, "cannot close the temporary file");
  // The handle must be closed by now, since its lack of sharing would block the rename. If the
  // rename fails, committed_ is still false and the destructor removes the temporary file.
  if (!MoveFileExA(temporary_.c_str(), target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw IException(__FILE__, __LINE__, "cannot rename the temporary file");
  }
  committed_ = true;
}
