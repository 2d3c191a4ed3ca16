#pragma once

#include <cstddef>
#include <cstdint>

// What a progress line needs of the host: whether standard error is a terminal to redraw a line
// on, a clock cheap enough to read during work, and standard error itself.
namespace platform {

// Whether standard error is a terminal (a console on Windows); asked of the system once per call.
bool StandardErrorIsTerminal();

// Milliseconds on a clock that never goes back, read without a system call where the host allows
// it (the kernel's shared clock page on Linux, the performance counter on Windows).
std::int64_t MonotonicMilliseconds();

// Writes size bytes of text to standard error at once, unbuffered; a failure is ignored, since
// the work the line reports on goes on either way.
void WriteStandardError(const char* text, std::size_t size);

}  // namespace platform
