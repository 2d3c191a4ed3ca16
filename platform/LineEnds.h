#pragma once

#include <cstdio>

namespace platform {

// Writes text to file with every LF turned into CR LF, as the Windows C runtime's text mode
// writes it; for hosts and captures whose streams translate nothing. Errors are left in the
// stream's error flag.
void WriteWithCrLf(std::FILE* file, const char* text);

}  // namespace platform
