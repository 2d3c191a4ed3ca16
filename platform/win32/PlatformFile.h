#pragma once

// The streams call the Win32 file API itself.
#include <windows.h>
