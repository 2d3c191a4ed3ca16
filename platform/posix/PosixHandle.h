#pragma once

#include "platform/posix/PlatformFile.h"

namespace platform {

// The descriptor behind a handle from CreateFileA, or -1 for a handle that is not open.
int DescriptorOf(HANDLE file);

// For tests only: off, opens skip the cross-process locks, as on a file system without them, so
// the in-process sharing rules decide alone; on by default.
void UseCrossProcessLocks(bool on);

}  // namespace platform
