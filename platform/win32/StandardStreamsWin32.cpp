// The standard streams of a Windows process, as the file layer takes them: the handles the
// process was given, duplicated for a file of the layer; no names stand for them.

#include "platform/win32/StandardStreamsWin32.h"

#include <windows.h>

#include <cstdio>

#include "platform/StandardStreams.h"

namespace platform {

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

// Windows hands a process its standard handles as they are; nothing needs preparing, and a
// reader that leaves fails the write.
LeavingReader PrepareStandardStreams(LeavingReader reader) { return reader; }

bool NamesStandardOutput(const char* /*path*/) { return false; }

bool CloseStandardOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

}  // namespace platform
