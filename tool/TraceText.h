#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "format/LzssFormat.h"

// The text of every trace line there is: what "debug.log" holds for a header, a flag byte, a
// literal, a reference and a cut, without the indentation and the line end. The lines' shapes
// are written once, in kTraceShapes below: TraceText is built from them when it is compiled, and
// quorlex-view's report carries them, so that its page builds its own formatter from them. The
// log's trace, the token rows and every other copy of the trace take their lines from here.

// What a trace line stands for.
enum class TraceKind : std::uint8_t { kHeader, kFlags, kLiteral, kReference, kEof };

// The values one trace line shows.
struct TraceLineItem {
  TraceKind kind;
  // The header's value, or the input offset of a flag byte (its low 32 bits are shown).
  std::uint32_t value;
  // The flag byte, the literal byte, or a reference's first byte.
  std::uint8_t first;
  // A reference's second byte.
  std::uint8_t second;
};

// What fills a conversion of a line's format.
enum class TraceField : std::uint8_t {
  kValue,     // TraceLineItem::value
  kFirst,     // TraceLineItem::first
  kSecond,    // TraceLineItem::second
  kLength,    // a reference's length, 3 to 18, from its second byte
  kPosition,  // a reference's window position, 0 to 4095, from both bytes
};

// Conversions one line's format may hold.
inline constexpr std::size_t kTraceMaxFields = 4;

// The shape of one kind of trace line.
struct TraceShape {
  // Its name in the report's copy of the table.
  const char* name;
  // Fixed text and conversions: "%0NX" shows a field as N upper-case hexadecimal digits, "%c"
  // as the character it is. Nothing else may follow a '%'.
  const char* format;
  // The fields of the conversions, in order; fieldCount of them.
  TraceField fields[kTraceMaxFields];
  std::size_t fieldCount;
  // Tabs before the line in "debug.log" when it comes inside a group: the tokens' and cuts'.
  std::size_t depth;
};

// The table's rows, by their place in it.
enum TraceShapeIndex : std::size_t {
  kHeaderShape,
  kFlagsShape,
  kPrintableShape,  // a literal between kPrintableFirst and kPrintableLast
  kByteShape,       // any other literal
  kReferenceShape,
  kEofShape,
  kTraceShapeCount,
};

// Every trace line's shape. A line is changed here and nowhere else.
inline constexpr TraceShape kTraceShapes[kTraceShapeCount] = {
    {"header", "header = %08X", {TraceField::kValue}, 1, 0},
    {"flags", "%08X: %02X", {TraceField::kValue, TraceField::kFirst}, 2, 0},
    {"printable", "%c (%02X)", {TraceField::kFirst, TraceField::kFirst}, 2, 1},
    {"byte", "%02X", {TraceField::kFirst}, 1, 1},
    {"reference",
     "%02X %02X (len = %02X, offset = %04X)",
     {TraceField::kFirst, TraceField::kSecond, TraceField::kLength, TraceField::kPosition},
     4,
     1},
    {"eof", "### EOF", {}, 0, 1},
};

// The literals shown as their character: isprint's in the C locale, which the tool never leaves.
inline constexpr std::uint8_t kPrintableFirst = 0x20;
inline constexpr std::uint8_t kPrintableLast = 0x7E;

// The name of field in the report's copy of the table.
inline constexpr const char* TraceFieldName(TraceField field) {
  switch (field) {
    case TraceField::kValue:
      return "value";
    case TraceField::kFirst:
      return "first";
    case TraceField::kSecond:
      return "second";
    case TraceField::kLength:
      return "length";
    case TraceField::kPosition:
      break;
  }
  return "position";
}

namespace trace_text {

inline constexpr char kDigits[] = "0123456789ABCDEF";

// The largest value field takes.
inline constexpr std::uint32_t FieldMax(TraceField field) {
  switch (field) {
    case TraceField::kValue:
      return 0xFFFFFFFF;
    case TraceField::kFirst:
    case TraceField::kSecond:
      return 0xFF;
    case TraceField::kLength:
      return lzss::kMaxMatch;
    case TraceField::kPosition:
      break;
  }
  return lzss::kWindowMask;
}

// A conversion of a format: the characters it is written with, and the hexadecimal digits it
// shows (0 for a character). size is 0 where the '%' starts no conversion allowed.
struct Conversion {
  std::size_t size;
  int digits;
};

// The conversion whose '%' is at format[at].
inline constexpr Conversion ConversionAt(const char* format, std::size_t at) {
  if (format[at + 1] == 'c') return {2, 0};
  if (format[at + 1] == '0' && format[at + 2] >= '1' && format[at + 2] <= '8' &&
      format[at + 3] == 'X') {
    return {4, format[at + 2] - '0'};
  }
  return {0, 0};
}

// Characters of fixed text from format[at] to the next conversion or the end.
inline constexpr std::size_t FixedRun(const char* format, std::size_t at) {
  std::size_t run = 0;
  while (format[at + run] != '\0' && format[at + run] != '%') ++run;
  return run;
}

// The length of shape's lines, or 0 when its format has a '%' that starts no allowed conversion,
// a conversion too few or too many for its fields, a field too wide for its digits, or a
// character of a field wider than a byte.
inline constexpr std::size_t ShapeLength(const TraceShape& shape) {
  std::size_t length = 0;
  std::size_t field = 0;
  for (std::size_t at = 0; shape.format[at] != '\0';) {
    if (shape.format[at] != '%') {
      const std::size_t run = FixedRun(shape.format, at);
      length += run;
      at += run;
      continue;
    }
    const Conversion conversion = ConversionAt(shape.format, at);
    if (conversion.size == 0 || field >= shape.fieldCount) return 0;
    const std::uint32_t max = FieldMax(shape.fields[field]);
    if (conversion.digits == 0) {
      if (max > 0xFF) return 0;
      length += 1;
    } else {
      if (conversion.digits < 8 && max >> (4 * conversion.digits) != 0) return 0;
      length += static_cast<std::size_t>(conversion.digits);
    }
    ++field;
    at += conversion.size;
  }
  return field == shape.fieldCount ? length : 0;
}

// The longest line of any shape.
inline constexpr std::size_t LongestShape() {
  std::size_t longest = 0;
  for (const TraceShape& shape : kTraceShapes) {
    if (ShapeLength(shape) > longest) longest = ShapeLength(shape);
  }
  return longest;
}

// Whether every shape is one TraceText can build, and both literal shapes sit at one depth.
inline constexpr bool ShapesAreSound() {
  for (const TraceShape& shape : kTraceShapes) {
    if (ShapeLength(shape) == 0 && shape.format[0] != '\0') return false;
  }
  return kTraceShapes[kPrintableShape].depth == kTraceShapes[kByteShape].depth;
}

static_assert(ShapesAreSound(), "a trace line's shape that TraceText cannot build");

// Stores value as kCount upper-case hexadecimal digits at out and returns the end.
template <int kCount>
__attribute__((always_inline)) inline char* PutHex(char* out, std::uint32_t value) {
  for (int i = kCount - 1; i >= 0; --i) {
    out[i] = kDigits[value & 0xF];
    value >>= 4;
  }
  return out + kCount;
}

// Stores the line of shape kShape from its format's character kAt and its field kField on, with
// fields indexed by TraceField, and returns the end. Every step is settled when it is compiled:
// what is left is the stores of fixed text and of digits.
template <std::size_t kShape, std::size_t kAt = 0, std::size_t kField = 0>
__attribute__((always_inline)) inline char* PutShape(char* out, const std::uint32_t* fields) {
  constexpr const char* kFormat = kTraceShapes[kShape].format;
  if constexpr (kFormat[kAt] == '\0') {
    return out;
  } else if constexpr (kFormat[kAt] != '%') {
    constexpr std::size_t kRun = FixedRun(kFormat, kAt);
    std::memcpy(out, kFormat + kAt, kRun);
    return PutShape<kShape, kAt + kRun, kField>(out + kRun, fields);
  } else {
    constexpr Conversion kConversion = ConversionAt(kFormat, kAt);
    constexpr auto kSource = static_cast<std::size_t>(kTraceShapes[kShape].fields[kField]);
    if constexpr (kConversion.digits == 0) {
      *out++ = static_cast<char>(fields[kSource]);
    } else {
      out = PutHex<kConversion.digits>(out, fields[kSource]);
    }
    return PutShape<kShape, kAt + kConversion.size, kField + 1>(out, fields);
  }
}

// Stores item's line in shape kShape at out and returns the end.
template <std::size_t kShape>
__attribute__((always_inline)) inline char* PutItem(char* out, const TraceLineItem& item) {
  // In TraceField's order; the fields the shape does not show cost nothing once inlined.
  const std::uint32_t fields[] = {
      item.value, item.first, item.second,
      static_cast<std::uint32_t>(lzss::ReferenceLength(item.second)),
      static_cast<std::uint32_t>(lzss::ReferencePosition(item.first, item.second))};
  return PutShape<kShape>(out, fields);
}

}  // namespace trace_text

// Room for the longest text, a reference's "EE F0 (len = 03, offset = 0FEE)", and a NUL.
inline constexpr std::size_t kTraceTextCapacity = trace_text::LongestShape() + 1;

// The name of kind in the token table: "header", "flags", "literal", "reference" or "eof".
inline constexpr const char* TraceKindName(TraceKind kind) {
  switch (kind) {
    case TraceKind::kHeader:
      return "header";
    case TraceKind::kFlags:
      return "flags";
    case TraceKind::kLiteral:
      return "literal";
    case TraceKind::kReference:
      return "reference";
    case TraceKind::kEof:
      break;
  }
  return "eof";
}

// The row of kTraceShapes that a line of kind showing the byte first takes.
inline constexpr std::size_t TraceShapeOf(TraceKind kind, std::uint8_t first) {
  switch (kind) {
    case TraceKind::kHeader:
      return kHeaderShape;
    case TraceKind::kFlags:
      return kFlagsShape;
    case TraceKind::kLiteral:
      return first >= kPrintableFirst && first <= kPrintableLast ? kPrintableShape : kByteShape;
    case TraceKind::kReference:
      return kReferenceShape;
    case TraceKind::kEof:
      break;
  }
  return kEofShape;
}

// What "debug.log" puts before a line for each level of depth, and after every line.
inline constexpr char kTraceTab = '\t';
inline constexpr std::string_view kTraceLineEnd = "\r\n";

// How many tabs "debug.log" puts before an item of kind inside a group: one for tokens and cuts,
// none for the header and flag bytes.
inline constexpr std::size_t TraceDepth(TraceKind kind) {
  return kTraceShapes[TraceShapeOf(kind, 0)].depth;
}

// Stores item's line at text, which has room for kTraceTextCapacity bytes, NUL-terminated, and
// returns its length. Inlined wherever it is called, so a caller that knows the kind keeps only
// its branch.
__attribute__((always_inline)) inline std::size_t TraceText(const TraceLineItem& item, char* text) {
  using trace_text::PutItem;
  char* out = text;
  switch (item.kind) {
    case TraceKind::kHeader:
      out = PutItem<kHeaderShape>(out, item);
      break;
    case TraceKind::kFlags:
      out = PutItem<kFlagsShape>(out, item);
      break;
    case TraceKind::kLiteral:
      if (item.first >= kPrintableFirst && item.first <= kPrintableLast) {
        out = PutItem<kPrintableShape>(out, item);
      } else {
        out = PutItem<kByteShape>(out, item);
      }
      break;
    case TraceKind::kReference:
      out = PutItem<kReferenceShape>(out, item);
      break;
    case TraceKind::kEof:
      out = PutItem<kEofShape>(out, item);
      break;
  }
  *out = '\0';
  return static_cast<std::size_t>(out - text);
}
