#pragma once

#include <cstdarg>
#include <cstddef>

#include "log/Log.h"

// Formats as std::vsnprintf(buffer, size, format, args) does: the same bytes in buffer and the
// same result, for every format and argument. The conversions that trace lines are made of
// (%c, and %d, %i, %u, %x and %X with an optional 0 flag and width, and %%) are formatted here
// without the C library's general machinery, whenever the whole text fits; anything else goes to
// vsnprintf.
int FormatLogText(char* buffer, std::size_t size, const char* format, va_list args)
    QUORLEX_PRINTF(3, 0);
