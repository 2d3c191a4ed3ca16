// The programs' input and output files on Windows, over the Win32 file API: an input held as
// IFileStream::Open holds it (reading, shared with readers only); an output that is a disk file
// replaced through a temporary file beside it (CREATE_NEW, FlushFileBuffers, MoveFileExA with
// write-through), which a console control handler deletes on Ctrl+C, Ctrl+Break or the console's
// close; anything else (CON, NUL, a pipe, standard output) written in place.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/IFileError.h"
#include "platform/IInputFile.h"
#include "platform/IOutputFile.h"
#include "platform/IReplacementFile.h"
#include "platform/StandardStreams.h"

namespace {

[[noreturn]] void ThrowLastError() { throw IFileError::LastSystemError(); }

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

std::size_t ReadSome(HANDLE file, std::uint8_t* bytes, std::size_t length) {
  DWORD got = 0;
  const auto count = static_cast<DWORD>(length < kMostPerCall ? length : kMostPerCall);
  if (!ReadFile(file, bytes, count, &got, nullptr)) {
    // The writer of a pipe closed its end: the input is over.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    ThrowLastError();
  }
  return got;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/:");
  if (separator == std::string::npos) return ".";
  if (path[separator] == ':') return path.substr(0, separator + 1);
  if (separator == 0) return path.substr(0, 1);
  return path.substr(0, separator);
}

// A duplicate of the standard handle which, so that closing it leaves the process's own alone;
// ERROR_INVALID_HANDLE when the process has none.
HANDLE DuplicateStandard(DWORD which) {
  const HANDLE own = GetStdHandle(which);
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (own == nullptr || own == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  return copy;
}

// --- removal on Ctrl+C, Ctrl+Break and the console's close ---------------------------------------

// Temporary files that a console event must not leave behind, by path. The handler runs on a
// thread of its own, so the table is guarded.
constexpr std::size_t kMostDoomed = 16;
char doomed[kMostDoomed][MAX_PATH + 1];
bool doomedUsed[kMostDoomed];
SRWLOCK doomedLock = SRWLOCK_INIT;

BOOL WINAPI RemoveTemporaries(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    AcquireSRWLockExclusive(&doomedLock);
    // Each is open with FILE_SHARE_DELETE: deleted now, it is gone when the process ends.
    for (std::size_t k = 0; k < kMostDoomed; ++k) {
      if (doomedUsed[k]) DeleteFileA(doomed[k]);
    }
    ReleaseSRWLockExclusive(&doomedLock);
  }
  // The default handler then ends the process, as the event would have.
  return FALSE;
}

void HandleConsoleEvents() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(RemoveTemporaries, TRUE);
}

int Doom(const std::string& path) {
  AcquireSRWLockExclusive(&doomedLock);
  int slot = -1;
  for (std::size_t k = 0; k < kMostDoomed && slot < 0; ++k) {
    if (doomedUsed[k] || path.size() > MAX_PATH) continue;
    std::memcpy(doomed[k], path.c_str(), path.size() + 1);
    doomedUsed[k] = true;
    slot = static_cast<int>(k);
  }
  ReleaseSRWLockExclusive(&doomedLock);
  return slot;
}

void Spare(int slot) {
  if (slot < 0) return;
  AcquireSRWLockExclusive(&doomedLock);
  doomedUsed[slot] = false;
  ReleaseSRWLockExclusive(&doomedLock);
}

// Six letters or digits, different at every call and from every other process.
std::string RandomSuffix() {
  static std::uint64_t state = 0;
  if (state == 0) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    state = static_cast<std::uint64_t>(now.QuadPart) ^
            (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^ 0x9E3779B97F4A7C15ULL;
  }
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int k = 0; k < 6; ++k) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    suffix += kAlphabet[((state * 0x2545F4914F6CDD1DULL) >> 58) % (sizeof kAlphabet - 1)];
  }
  return suffix;
}

// A new file ".quorlex-XXXXXX" in directory, shared with nobody but a deleter, with flags; its
// path goes to path. Throws IFileError.
HANDLE MakeTemporary(const std::string& directory, DWORD flags, std::string& path) {
  const std::string prefix = directory.empty() || directory.back() == '\\' ||
                                     directory.back() == '/' || directory.back() == ':'
                                 ? directory
                                 : directory + "\\";
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = prefix + ".quorlex-" + RandomSuffix();
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      ThrowLastError();
    }
  }
  throw IFileError(IFileError::Kind::kSystem, ERROR_FILE_EXISTS);
}

// The volume and index that identify an open file; false for one that is not on a disk.
bool IdentityOf(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) != 0;
}

}  // namespace

namespace platform {

// Windows hands a process its standard handles as they are; nothing needs preparing.
void PrepareStandardStreams(LeavingReader /*reader*/) {}

bool NamesStandardOutput(const char* /*path*/) { return false; }

bool CloseStandardOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

}  // namespace platform

// --- errors -------------------------------------------------------------------------------------

IFileError IFileError::LastSystemError() { return IFileError(Kind::kSystem, GetLastError()); }

std::string IFileError::SystemText(unsigned long systemCode) {
  const auto code = static_cast<DWORD>(systemCode);
  char text[512] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  std::string reason(text, length);
  // One line, as every reason on every host: without the line end and the full stop.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == '.' || reason.back() == ' ')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(code);
  return reason;
}

// Windows has its own words for a sharing violation.
std::string IFileError::InUseText() { return SystemText(ERROR_SHARING_VIOLATION); }

// --- input --------------------------------------------------------------------------------------

struct IInputFile::Host {
  HANDLE handle = INVALID_HANDLE_VALUE;
  // The file as it was when opened, and for a file read with its size, the bytes read since.
  BY_HANDLE_FILE_INFORMATION identity{};
  bool onDisk = false;
  std::uint64_t consumed = 0;
};

IInputFile::IInputFile(const std::string& path, bool asStream) : host_(new Host) {
  host_->handle = path == "-" ? DuplicateStandard(STD_INPUT_HANDLE)
                              : CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (host_->handle == INVALID_HANDLE_VALUE) ThrowLastError();
  host_->onDisk = IdentityOf(host_->handle, host_->identity);
  LARGE_INTEGER size{};
  LARGE_INTEGER at{};
  if (!asStream && host_->onDisk && GetFileSizeEx(host_->handle, &size) &&
      SetFilePointerEx(host_->handle, LARGE_INTEGER{}, &at, FILE_CURRENT)) {
    // Standard input is read from where it stands.
    size_ =
        size.QuadPart > at.QuadPart ? static_cast<std::uint64_t>(size.QuadPart - at.QuadPart) : 0;
    permissions_ = (host_->identity.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  }
}

IInputFile::~IInputFile() { Close(); }

std::size_t IInputFile::Read(std::uint8_t* bytes, std::size_t length) {
  const std::size_t got = ReadSome(host_->handle, bytes, length);
  if (size_ == kStreamSize) return got;
  // A file read with its size must end there, as it was; the sharing keeps other writers out,
  // but not a handle that standard input shares.
  Host& host = *host_;
  host.consumed += got;
  if (got > 0 && host.consumed <= size_) return got;
  BY_HANDLE_FILE_INFORMATION now{};
  const BY_HANDLE_FILE_INFORMATION& opened = host.identity;
  if (got > 0 || host.consumed != size_ || !GetFileInformationByHandle(host.handle, &now) ||
      now.nFileSizeHigh != opened.nFileSizeHigh || now.nFileSizeLow != opened.nFileSizeLow ||
      CompareFileTime(&now.ftLastWriteTime, &opened.ftLastWriteTime) != 0) {
    throw IFileError(IFileError::Kind::kChanged);
  }
  return 0;
}

void IInputFile::Close() {
  if (host_->handle != INVALID_HANDLE_VALUE) CloseHandle(host_->handle);
  host_->handle = INVALID_HANDLE_VALUE;
}

// --- output -------------------------------------------------------------------------------------

struct IOutputFile::Host {
  IOutputFile::Rules rules;
  // Written in place: the output's own handle.
  HANDLE handle = INVALID_HANDLE_VALUE;
  // Replaced: its path, and the file it named, if any.
  std::string path;
  bool existed = false;
  BY_HANDLE_FILE_INFORMATION old{};
};

IOutputFile::IOutputFile(const std::string& path, const Rules& rules) : host_(new Host) {
  HandleConsoleEvents();
  host_->rules = rules;
  host_->path = path;
  if (path == "-") {
    host_->handle = DuplicateStandard(STD_OUTPUT_HANDLE);
    if (host_->handle == INVALID_HANDLE_VALUE) ThrowLastError();
    return;
  }
  // A device namespace path, such as a named pipe, is never opened just to look: a pipe would
  // take that open for its one client.
  if (path.rfind("\\\\.\\", 0) != 0) {
    // No access asked and all sharing granted, so that no holder stands in the way of a look.
    const HANDLE look =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (look == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_FILE_NOT_FOUND) ThrowLastError();
      return;
    }
    const bool onDisk = IdentityOf(look, host_->old);
    CloseHandle(look);
    if (onDisk) {
      // A directory can be no output, as the system itself refuses to write one.
      if ((host_->old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw IFileError(IFileError::Kind::kSystem, ERROR_ACCESS_DENIED);
      }
      host_->existed = true;
      if (rules.replaceOnlyWhenForced && !rules.force) throw IFileError(IFileError::Kind::kExists);
      if ((host_->old.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 && !rules.force) {
        throw IFileError(IFileError::Kind::kWriteProtected);
      }
      return;
    }
  }
  // CON, NUL, a pipe: written as they are.
  host_->handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (host_->handle == INVALID_HANDLE_VALUE) ThrowLastError();
}

IOutputFile::~IOutputFile() {
  if (host_->handle != INVALID_HANDLE_VALUE) CloseHandle(host_->handle);
}

bool IOutputFile::InPlace() const { return host_->handle != INVALID_HANDLE_VALUE; }

bool IOutputFile::IsFileOf(const IInputFile& input) const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (host_->handle != INVALID_HANDLE_VALUE) {
    if (!IdentityOf(host_->handle, info)) return false;
  } else if (host_->existed) {
    info = host_->old;
  } else {
    return false;
  }
  const BY_HANDLE_FILE_INFORMATION& in = input.host_->identity;
  return input.host_->onDisk && info.dwVolumeSerialNumber == in.dwVolumeSerialNumber &&
         info.nFileIndexHigh == in.nFileIndexHigh && info.nFileIndexLow == in.nFileIndexLow;
}

// --- replacement --------------------------------------------------------------------------------

struct IReplacementFile::Host {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool direct = false;
  bool spool = false;
  // The spool file's directory, which its failures name.
  std::string place;
  // A temporary file's path and its slot in the table of the doomed.
  std::string path;
  int slot = -1;
  bool committed = false;

  // The failure of the call just made on the file written.
  [[noreturn]] void Fail() const {
    const IFileError error = IFileError::LastSystemError();
    if (spool) throw error.At(place);
    throw error;
  }
};

IReplacementFile::IReplacementFile(IOutputFile& output, bool rewritable)
    : output_(output), host_(new Host) {
  const IOutputFile::Host& out = *output.host_;
  if (out.handle != INVALID_HANDLE_VALUE && !rewritable) {
    host_->direct = true;
    host_->handle = out.handle;
  } else if (out.handle != INVALID_HANDLE_VALUE) {
    // A spool file of its own, which the system deletes when the process lets go of it.
    host_->spool = true;
    std::vector<char> place(MAX_PATH + 1);
    const DWORD length = GetTempPathA(static_cast<DWORD>(place.size()), place.data());
    const std::string directory =
        length > 0 && length < place.size() ? std::string(place.data(), length) : ".";
    // Named without the separator that ends it, as a directory is in any other message.
    host_->place = directory;
    while (host_->place.size() > 1 && (host_->place.back() == '\\' || host_->place.back() == '/') &&
           host_->place[host_->place.size() - 2] != ':') {
      host_->place.pop_back();
    }
    std::string path;
    try {
      host_->handle =
          MakeTemporary(directory, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, path);
    } catch (const IFileError& error) {
      throw error.At(host_->place);
    }
  } else {
    host_->handle = MakeTemporary(DirectoryOf(out.path), FILE_ATTRIBUTE_NORMAL, host_->path);
    host_->slot = Doom(host_->path);
  }
}

IReplacementFile::~IReplacementFile() {
  if (!host_->direct && host_->handle != INVALID_HANDLE_VALUE) CloseHandle(host_->handle);
  if (!host_->path.empty() && !host_->committed) DeleteFileA(host_->path.c_str());
  Spare(host_->slot);
}

void IReplacementFile::Append(const std::uint8_t* bytes, std::size_t length) {
  if ((!host_->direct && !MoveTo(host_->handle, 0, FILE_END)) ||
      !WriteAll(host_->handle, bytes, length)) {
    host_->Fail();
  }
}

void IReplacementFile::Overwrite(std::uint64_t offset, const std::uint8_t* bytes,
                                 std::size_t length) {
  if (host_->direct) throw std::logic_error("IReplacementFile::Overwrite: written in place");
  if (!MoveTo(host_->handle, offset, FILE_BEGIN) || !WriteAll(host_->handle, bytes, length)) {
    host_->Fail();
  }
}

std::size_t IReplacementFile::ReadAt(std::uint64_t offset, std::uint8_t* bytes,
                                     std::size_t length) {
  if (host_->direct) throw std::logic_error("IReplacementFile::ReadAt: written in place");
  if (!MoveTo(host_->handle, offset, FILE_BEGIN)) host_->Fail();
  try {
    return ReadSome(host_->handle, bytes, length);
  } catch (const IFileError& error) {
    if (host_->spool) throw error.At(host_->place);
    throw;
  }
}

void IReplacementFile::Commit() {
  const IOutputFile::Host& out = *output_.host_;
  if (host_->direct) return;
  if (host_->spool) {
    std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
    for (std::uint64_t at = 0;;) {
      const std::size_t got = ReadAt(at, chunk.data(), chunk.size());
      if (got == 0) return;
      if (!WriteAll(out.handle, chunk.data(), got)) ThrowLastError();
      at += got;
    }
  }
  // Renamed only once its bytes are on disk, so a crash leaves the old file or the new one.
  const HANDLE file = host_->handle;
  if (!FlushFileBuffers(file)) ThrowLastError();
  host_->handle = INVALID_HANDLE_VALUE;
  if (!CloseHandle(file)) ThrowLastError();

  const char* target = out.path.c_str();
  const DWORD oldAttributes = out.existed ? out.old.dwFileAttributes : 0;
  // The attributes of the file replaced, read-only among them, go to the new one; a read-only
  // file is replaced only when it may be written for the time of the move.
  const bool readOnly = (oldAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly &&
      !SetFileAttributesA(target, oldAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
    ThrowLastError();
  }
  const bool mayReplace = out.existed || out.rules.force || !out.rules.replaceOnlyWhenForced;
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (mayReplace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExA(host_->path.c_str(), target, flags)) {
    const DWORD error = GetLastError();
    if (readOnly) SetFileAttributesA(target, oldAttributes);
    if (!mayReplace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
      throw IFileError(IFileError::Kind::kExists);
    }
    throw IFileError(IFileError::Kind::kSystem, error);
  }
  host_->committed = true;
  Spare(host_->slot);
  host_->slot = -1;
  if (out.existed) {
    SetFileAttributesA(target, oldAttributes);
  } else if (out.rules.newPermissions != IOutputFile::kUsualPermissions &&
             (out.rules.newPermissions & 0200) == 0) {
    SetFileAttributesA(target, FILE_ATTRIBUTE_READONLY);
  }
}
