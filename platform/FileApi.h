#pragma once

// The Win32 file API that the file stream calls: the system's own on Windows, our POSIX layer of
// the same shape elsewhere. This is the one place that tells the hosts apart; the build picks
// the source files behind it.
#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/posix/PlatformFile.h"
#endif
