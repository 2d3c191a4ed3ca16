#pragma once

#include "platform/posix/PlatformFile.h"

namespace platform {

// The descriptor behind a handle from CreateFileA, or -1 for a handle that is not open.
int DescriptorOf(HANDLE file);

}  // namespace platform
