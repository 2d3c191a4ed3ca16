// The one text of each trace line against the C library's formatting of the line's format, for
// every value of the byte-sized fields and a sample of the 32-bit ones.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "tool/TraceText.h"

namespace {

std::string TextOf(TraceKind kind, std::uint32_t value, unsigned first, unsigned second) {
  char text[kTraceTextCapacity];
  const std::size_t length = TraceText(
      {kind, value, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)}, text);
  EXPECT_EQ(text[length], '\0');
  return std::string(text, length);
}

template <typename... Args>
std::string Printf(const char* format, Args... args) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, format, args...);
  return std::string(text, static_cast<std::size_t>(length));
}

TEST(TraceText, EveryByteAndEveryReference) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool printable = byte >= 0x20 && byte <= 0x7E;
    ASSERT_EQ(TextOf(TraceKind::kLiteral, 0, byte, 0),
              printable ? Printf("%c (%02X)", byte, byte) : Printf("%02X", byte));
  }
  for (unsigned b1 = 0; b1 < 256; ++b1) {
    for (unsigned b2 = 0; b2 < 256; ++b2) {
      ASSERT_EQ(TextOf(TraceKind::kReference, 0, b1, b2),
                Printf("%02X %02X (len = %02X, offset = %04X)", b1, b2, (b2 & 0x0F) + 3,
                       b1 | ((b2 & 0xF0) << 4)));
    }
  }
  EXPECT_EQ(TextOf(TraceKind::kEof, 0, 0, 0), "### EOF");
  EXPECT_EQ(TraceDepth(TraceKind::kHeader) + TraceDepth(TraceKind::kFlags), 0u);
  EXPECT_EQ(TraceDepth(TraceKind::kLiteral) + TraceDepth(TraceKind::kReference) +
                TraceDepth(TraceKind::kEof),
            3u);
}

TEST(TraceText, HeadersAndFlagBytesOverSampledWords) {
  std::mt19937 rng(21);
  for (int i = 0; i < 20000; ++i) {
    const auto word = static_cast<std::uint32_t>(i < 2 ? (i == 0 ? 0u : 0xFFFFFFFFu) : rng());
    ASSERT_EQ(TextOf(TraceKind::kHeader, word, 0, 0), Printf("header = %08X", word));
    ASSERT_EQ(TextOf(TraceKind::kFlags, word, word & 0xFF, 0),
              Printf("%08X: %02X", word, word & 0xFF));
  }
}

}  // namespace
