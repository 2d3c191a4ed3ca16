#pragma once

#include <windows.h>

// What the Windows host knows of the standard streams beyond platform/StandardStreams.h, for the
// rest of platform/win32.
namespace platform {

// A duplicate of the standard handle which (STD_INPUT_HANDLE, STD_OUTPUT_HANDLE), so that closing
// it leaves the process's own alone; INVALID_HANDLE_VALUE, with ERROR_INVALID_HANDLE, when the
// process has none.
HANDLE DuplicateStandard(DWORD which);

}  // namespace platform
