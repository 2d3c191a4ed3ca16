#include "log/LogFormat.h"

#include <cstdio>

namespace {

// Digits of value in base 16 (upper or lower case) or 10, stored backwards from end; returns
// where they start.
char* Digits(unsigned value, unsigned base, bool upper, char* end) {
  const char* const digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    *--end = digits[value % base];
    value /= base;
  } while (value != 0);
  return end;
}

// Formats into buffer, which has room for size - 1 characters and a NUL; returns the count
// stored, or -1 for a format this path does not take or a text that does not fit, in which case
// the caller starts again with vsnprintf.
int FormatDirectly(char* buffer, std::size_t size, const char* format, va_list args) {
  if (size == 0) return -1;
  char* out = buffer;
  char* const limit = buffer + size - 1;
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%') {
      if (out == limit) return -1;
      *out++ = *at;
      continue;
    }
    ++at;
    bool zeroPad = false;
    while (*at == '0') {
      zeroPad = true;
      ++at;
    }
    unsigned width = 0;
    while (*at >= '0' && *at <= '9') {
      width = width * 10 + static_cast<unsigned>(*at - '0');
      if (width > 64) return -1;
      ++at;
    }
    const bool plain = !zeroPad && width == 0;
    char digits[16];
    char* const digitsEnd = digits + sizeof digits;
    const char* text = digitsEnd;
    bool negative = false;
    switch (*at) {
      case '%':
      case 'c':
        if (!plain) return -1;
        if (out == limit) return -1;
        *out++ =
            *at == '%' ? '%' : static_cast<char>(static_cast<unsigned char>(va_arg(args, int)));
        continue;
      case 'd':
      case 'i': {
        const int value = va_arg(args, int);
        negative = value < 0;
        // The magnitude of INT_MIN is representable only as unsigned.
        const unsigned magnitude =
            negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        text = Digits(magnitude, 10, false, digitsEnd);
        break;
      }
      case 'u':
        text = Digits(va_arg(args, unsigned), 10, false, digitsEnd);
        break;
      case 'x':
      case 'X':
        text = Digits(va_arg(args, unsigned), 16, *at == 'X', digitsEnd);
        break;
      default:
        return -1;
    }
    const auto length = static_cast<std::size_t>(digitsEnd - text) + (negative ? 1 : 0);
    const std::size_t pad = width > length ? width - length : 0;
    if (static_cast<std::size_t>(limit - out) < pad + length) return -1;
    // Spaces go before the sign, zeros after it.
    if (!zeroPad) {
      for (std::size_t i = 0; i < pad; ++i) *out++ = ' ';
    }
    if (negative) *out++ = '-';
    if (zeroPad) {
      for (std::size_t i = 0; i < pad; ++i) *out++ = '0';
    }
    while (text != digitsEnd) *out++ = *text++;
  }
  *out = '\0';
  return static_cast<int>(out - buffer);
}

}  // namespace

int FormatLogText(char* buffer, std::size_t size, const char* format, va_list args) {
  va_list direct;
  va_copy(direct, args);
  const int stored = FormatDirectly(buffer, size, format, direct);
  va_end(direct);
  if (stored >= 0) return stored;
  return std::vsnprintf(buffer, size, format, args);
}
