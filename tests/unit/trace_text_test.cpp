// The one text of each trace line: a table of items and the exact lines "debug.log" holds for
// them, and the formatter the table's shapes are built into against the C library's formatting
// of the same shapes, for every value of the byte-sized fields and a sample of the 32-bit ones.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "format/LzssFormat.h"
#include "tool/TraceText.h"

namespace {

std::string TextOf(const TraceLineItem& item) {
  char text[kTraceTextCapacity];
  const std::size_t length = TraceText(item, text);
  EXPECT_LT(length, kTraceTextCapacity);
  EXPECT_EQ(text[length], '\0');
  return std::string(text, length);
}

TraceLineItem Item(TraceKind kind, std::uint32_t value, unsigned first, unsigned second) {
  return {kind, value, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)};
}

TEST(TraceText, EachItemHasItsExactLine) {
  struct Case {
    TraceLineItem item;
    const char* line;
    std::size_t tabs;  // inside a group
  };
  const Case cases[] = {
      {Item(TraceKind::kHeader, 0x00000010, 0, 0), "header = 00000010", 0},
      {Item(TraceKind::kHeader, 0x89ABCDEF, 0, 0), "header = 89ABCDEF", 0},
      {Item(TraceKind::kHeader, 0xFFFFFFFF, 0, 0), "header = FFFFFFFF", 0},
      {Item(TraceKind::kFlags, 0x00000004, 0xFD, 0), "00000004: FD", 0},
      {Item(TraceKind::kFlags, 0x01234567, 0x00, 0), "01234567: 00", 0},
      {Item(TraceKind::kLiteral, 0, 'A', 0), "A (41)", 1},
      {Item(TraceKind::kLiteral, 0, ' ', 0), "  (20)", 1},
      {Item(TraceKind::kLiteral, 0, '~', 0), "~ (7E)", 1},
      {Item(TraceKind::kLiteral, 0, 0x00, 0), "00", 1},
      {Item(TraceKind::kLiteral, 0, 0x1F, 0), "1F", 1},
      {Item(TraceKind::kLiteral, 0, 0x7F, 0), "7F", 1},
      {Item(TraceKind::kLiteral, 0, 0x80, 0), "80", 1},
      {Item(TraceKind::kLiteral, 0, 0xFF, 0), "FF", 1},
      {Item(TraceKind::kReference, 0, 0xEE, 0xF0), "EE F0 (len = 03, offset = 0FEE)", 1},
      {Item(TraceKind::kReference, 0, 0x00, 0xFF), "00 FF (len = 12, offset = 0F00)", 1},
      {Item(TraceKind::kReference, 0, 0xFF, 0x0F), "FF 0F (len = 12, offset = 00FF)", 1},
      {Item(TraceKind::kReference, 0, 0xAB, 0xCD), "AB CD (len = 10, offset = 0CAB)", 1},
      {Item(TraceKind::kReference, 0, 0x00, 0x00), "00 00 (len = 03, offset = 0000)", 1},
      {Item(TraceKind::kEof, 0, 0, 0), "### EOF", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextOf(c.item), c.line);
    EXPECT_EQ(TraceDepth(c.item.kind), c.tabs) << c.line;
  }
}

// The field values of item in TraceField's order, as the shapes name them.
unsigned FieldOf(const TraceLineItem& item, TraceField field) {
  switch (field) {
    case TraceField::kValue:
      return item.value;
    case TraceField::kFirst:
      return item.first;
    case TraceField::kSecond:
      return item.second;
    case TraceField::kLength:
      return static_cast<unsigned>(lzss::ReferenceLength(item.second));
    case TraceField::kPosition:
      break;
  }
  return static_cast<unsigned>(lzss::ReferencePosition(item.first, item.second));
}

// item's line as the C library formats its shape's format with its fields.
std::string Printf(const TraceLineItem& item) {
  const TraceShape& shape = kTraceShapes[TraceShapeOf(item.kind, item.first)];
  unsigned args[kTraceMaxFields] = {};
  for (std::size_t k = 0; k < shape.fieldCount; ++k) args[k] = FieldOf(item, shape.fields[k]);
  char text[64];
  // The table's own formats, which convert only %0NX and %c.
  const int length =
      std::snprintf(text, sizeof text, shape.format, args[0], args[1], args[2], args[3]);
  return std::string(text, static_cast<std::size_t>(length));
}

TEST(TraceText, ShapesAreFormattedAsTheCLibraryFormatsThem) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    ASSERT_EQ(TextOf(Item(TraceKind::kLiteral, 0, byte, 0)),
              Printf(Item(TraceKind::kLiteral, 0, byte, 0)));
    for (unsigned second = 0; second < 256; ++second) {
      const TraceLineItem reference = Item(TraceKind::kReference, 0, byte, second);
      ASSERT_EQ(TextOf(reference), Printf(reference));
    }
  }
  std::mt19937 rng(21);
  for (int i = 0; i < 20000; ++i) {
    const auto word = static_cast<std::uint32_t>(i < 2 ? (i == 0 ? 0u : 0xFFFFFFFFu) : rng());
    for (const TraceKind kind : {TraceKind::kHeader, TraceKind::kFlags, TraceKind::kEof}) {
      const TraceLineItem item = Item(kind, word, word & 0xFF, 0);
      ASSERT_EQ(TextOf(item), Printf(item));
    }
  }
}

}  // namespace
