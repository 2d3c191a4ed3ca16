// The trace lines' formatter against the C library's: wherever it takes a format, the same bytes
// in the buffer and the same result. The trace lines' formats must be taken, and are checked for
// every value of their byte-sized arguments and sampled over the rest; other formats and small
// buffers may be declined, and must come out the same where they are not.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "log/LogFormat.h"

namespace {

// "declined" when the trace formatter does not take the format and arguments in a buffer of
// size bytes (the log then formats through the library); "" when it takes them and agrees with
// the library on the result and on every byte of the buffer; else what each made.
std::string Compare(std::size_t size, const char* format, ...) {
  std::vector<char> ours(size + 1, '\x5A');
  std::vector<char> theirs(size + 1, '\x5A');
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int ourResult = FormatTraceText(ours.data(), size, format, args);
  const int theirResult = std::vsnprintf(theirs.data(), size, format, copy);
  va_end(copy);
  va_end(args);
  if (ourResult < 0) return "declined";
  if (ourResult == theirResult && ours == theirs) return {};
  // The start of each buffer, up to and a little past the longer text.
  const std::size_t shown =
      std::min(size + 1, static_cast<std::size_t>(std::max({ourResult, theirResult, 0})) + 4);
  return std::string(format) + " in " + std::to_string(size) +
         " bytes: " + std::to_string(ourResult) + " \"" + std::string(ours.data(), shown) +
         "\" vs " + std::to_string(theirResult) + " \"" + std::string(theirs.data(), shown) + "\"";
}

// Compare, where declining is as good as agreeing.
template <typename... Args>
std::string Mismatch(std::size_t size, const char* format, Args... args) {
  const std::string outcome = Compare(size, format, args...);
  return outcome == "declined" ? "" : outcome;
}

constexpr std::size_t kLogBuffer = 8192;

TEST(LogFormat, TraceFormatsForEveryByte) {
  // A NUL from %c would end the line early, so the library formats it.
  EXPECT_EQ(Compare(kLogBuffer, "%c (%02X)", 0, 0), "declined");
  for (unsigned byte = 1; byte < 256; ++byte) {
    ASSERT_EQ(Compare(kLogBuffer, "%c (%02X)", byte, byte), "");
  }
  for (unsigned byte = 0; byte < 256; ++byte) {
    ASSERT_EQ(Compare(kLogBuffer, "%02X", byte), "");
    ASSERT_EQ(Compare(kLogBuffer, "%08X: %02X", byte * 0x01010101u, byte), "");
  }
  // Every pair of reference bytes, with the length and position the decoder takes from them.
  for (unsigned b1 = 0; b1 < 256; ++b1) {
    for (unsigned b2 = 0; b2 < 256; ++b2) {
      const unsigned length = (b2 & 0x0F) + 3;
      const unsigned position = b1 | ((b2 & 0xF0) << 4);
      ASSERT_EQ(
          Compare(kLogBuffer, "%02X %02X (len = %02X, offset = %04X)", b1, b2, length, position),
          "");
    }
  }
}

TEST(LogFormat, TraceFormatsOverSampledWords) {
  std::mt19937 rng(42);
  std::vector<unsigned> words = {0u,       1u,          0xFu,        0x10u,      0xFFFFu,
                                 0x10000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  for (int i = 0; i < 20000; ++i) words.push_back(static_cast<unsigned>(rng()));
  for (const unsigned word : words) {
    ASSERT_EQ(Compare(kLogBuffer, "header = %08X", word), "");
    ASSERT_EQ(Compare(kLogBuffer, "%08X: %02X", word, word), "");
    ASSERT_EQ(Compare(kLogBuffer, "%02X %02X (len = %02X, offset = %04X)", word, word >> 8,
                      word >> 4, word),
              "");
    ASSERT_EQ(Compare(kLogBuffer, "### EOF"), "");
  }
}

// Other formats of int arguments, taken here or handed on, over values that test signs, widths
// and digits.
TEST(LogFormat, IntegerConversionsAndTheirFallbacks) {
  const char* const formats[] = {
      "%d",   "%i",    "%u",   "%x",     "%X",   "%1d",           "%5d",       "%05d", "%0d",
      "%00X", "%012x", "%64d", "%064X",  "%65d", "%-5d",          "%+d",       "% d",  "%.3d",
      "%#x",  "%5c",   "%c",   "%%%d%%", "a%%b", "no conversion", "%d%c%u|%X",
  };
  const int values[] = {0, 1, -1, 9, 10, -10, 255, 4096, 123456789, INT_MAX, INT_MIN, INT_MIN + 1};
  for (const char* format : formats) {
    for (const int value : values) {
      ASSERT_EQ(Mismatch(kLogBuffer, format, value, value, value, value), "");
    }
  }
}

// Texts that do not fit whole are left to the library, which cuts them; those that just fit are
// taken.
TEST(LogFormat, SmallBuffers) {
  for (const std::size_t size : {0u, 1u, 2u, 5u, 6u, 7u, 31u, 32u}) {
    SCOPED_TRACE(size);
    const auto expect = [size](std::size_t length) { return size > length ? "" : "declined"; };
    EXPECT_EQ(Compare(size, "%02X %02X (len = %02X, offset = %04X)", 0xEEu, 0xF0u, 3u, 0xFEEu),
              expect(31));
    EXPECT_EQ(Compare(size, "%c (%02X)", 'A', 0x41u), expect(6));
    EXPECT_EQ(Compare(size, "%05d", -42), expect(5));
  }
}

// Conversions of other types are left to the library whole, even after ones it takes.
TEST(LogFormat, OtherArgumentTypesAreDeclined) {
  EXPECT_EQ(Compare(kLogBuffer, "couldn't open input file (%s)", "in.qlx"), "declined");
  EXPECT_EQ(Compare(kLogBuffer, "%02X=%s", 10, "n"), "declined");
  EXPECT_EQ(Compare(kLogBuffer, "%ld %lld", -5L, 1LL << 40), "declined");
  EXPECT_EQ(Compare(kLogBuffer, "%hhX %hX", 0x1FF, 0x1FFFF), "declined");
  EXPECT_EQ(Compare(kLogBuffer, "%.2f", 1.005), "declined");
  EXPECT_EQ(Compare(kLogBuffer, "100%"), "declined");
}

}  // namespace
