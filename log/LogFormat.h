#pragma once

#include <cstdarg>
#include <cstddef>

#include "log/Log.h"

// Formats the conversions that trace lines are made of (%c, and %d, %i, %u, %x and %X with an
// optional 0 flag and width, and %%) without the C library's general machinery: stores in buffer
// what std::vsnprintf(buffer, size, format, args) stores and returns the same count, never
// counting a NUL inside the text. Returns -1, with args partly consumed and buffer clobbered, for
// a format with any other conversion, for a text that does not fit whole and for a %c of a NUL;
// the caller then formats through the C library.
int FormatTraceText(char* buffer, std::size_t size, const char* format, va_list args)
    QUORLEX_PRINTF(3, 0);
