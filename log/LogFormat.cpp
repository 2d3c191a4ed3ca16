#include "log/LogFormat.h"

namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

// The count of digits of value in base kBase; 1 for 0.
template <unsigned kBase>
std::size_t DigitCount(unsigned value) {
  std::size_t count = 1;
  for (; value >= kBase; value /= kBase) ++count;
  return count;
}

// Stores the count digits of value in base kBase that end just before end.
template <unsigned kBase>
void PutDigits(unsigned value, char* end, std::size_t count, const char* digits) {
  char* const start = end - count;
  do {
    *--end = digits[value % kBase];
    value /= kBase;
  } while (end != start);
}

}  // namespace

// The buffer has room for size - 1 characters and a NUL.
int FormatTraceText(char* buffer, std::size_t size, const char* format, va_list args) {
  if (size == 0) return -1;
  char* out = buffer;
  char* const limit = buffer + size - 1;
  const char* at = format;
  for (;;) {
    char ch = *at++;
    while (ch != '%') {
      if (ch == '\0') {
        *out = '\0';
        return static_cast<int>(out - buffer);
      }
      if (out == limit) return -1;
      *out++ = ch;
      ch = *at++;
    }
    ch = *at++;
    // The trace's own conversions first: %c, and zero-padded hexadecimal of one digit's width,
    // whose digits fill it unless the value is wider.
    if (ch == 'c') {
      const auto byte = static_cast<char>(static_cast<unsigned char>(va_arg(args, int)));
      if (byte == '\0' || out == limit) return -1;
      *out++ = byte;
      continue;
    }
    if (ch == '0' && at[0] >= '1' && at[0] <= '8' && at[1] == 'X') {
      const auto width = static_cast<std::size_t>(at[0] - '0');
      at += 2;
      const unsigned value = va_arg(args, unsigned);
      const std::size_t count =
          width == 8 || value >> (4 * width) == 0 ? width : DigitCount<16>(value);
      if (static_cast<std::size_t>(limit - out) < count) return -1;
      out += count;
      PutDigits<16>(value, out, count, kUpperDigits);
      continue;
    }
    const bool zeroPad = ch == '0';
    while (ch == '0') ch = *at++;
    std::size_t width = 0;
    while (ch >= '0' && ch <= '9') {
      width = width * 10 + static_cast<std::size_t>(ch - '0');
      if (width > 64) return -1;
      ch = *at++;
    }
    // Flags and widths of %% and %c are left to the library.
    if (ch == '%') {
      if (zeroPad || width != 0 || out == limit) return -1;
      *out++ = '%';
      continue;
    }
    unsigned value = 0;
    bool negative = false;
    std::size_t count = 0;
    bool hex = false;
    switch (ch) {
      case 'd':
      case 'i': {
        const int signedValue = va_arg(args, int);
        negative = signedValue < 0;
        // The magnitude of INT_MIN is representable only as unsigned.
        value =
            negative ? 0u - static_cast<unsigned>(signedValue) : static_cast<unsigned>(signedValue);
        count = DigitCount<10>(value);
        break;
      }
      case 'u':
        value = va_arg(args, unsigned);
        count = DigitCount<10>(value);
        break;
      case 'x':
      case 'X':
        value = va_arg(args, unsigned);
        count = DigitCount<16>(value);
        hex = true;
        break;
      default:
        return -1;
    }
    const std::size_t length = count + (negative ? 1 : 0);
    const std::size_t pad = width > length ? width - length : 0;
    if (static_cast<std::size_t>(limit - out) < pad + length) return -1;
    // Spaces go before the sign, zeros after it.
    const char padding = zeroPad ? '0' : ' ';
    if (!zeroPad) {
      for (std::size_t i = 0; i < pad; ++i) *out++ = padding;
    }
    if (negative) *out++ = '-';
    if (zeroPad) {
      for (std::size_t i = 0; i < pad; ++i) *out++ = padding;
    }
    out += count;
    if (hex) {
      PutDigits<16>(value, out, count, ch == 'X' ? kUpperDigits : kLowerDigits);
    } else {
      PutDigits<10>(value, out, count, kUpperDigits);
    }
  }
}
