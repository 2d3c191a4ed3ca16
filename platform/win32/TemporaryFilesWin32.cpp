// The temporary and spool files of the Windows file layer: ".quorlex-XXXXXX" made anew
// (CREATE_NEW) beside the output, or in the system's temporary directory for a spool that the
// system deletes when it is closed, and a console control handler that deletes the named ones
// on Ctrl+C, Ctrl+Break or the console's close, before the default handler ends the process.

#include "platform/win32/TemporaryFilesWin32.h"

#include <cstdint>
#include <cstring>

#include "platform/IFileError.h"
#include "platform/win32/FileHostsWin32.h"

namespace {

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

}  // namespace

namespace platform {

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

}  // namespace platform
