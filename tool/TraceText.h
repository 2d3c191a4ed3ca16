#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/LzssFormat.h"

// The text of every trace line there is: what "debug.log" holds for a header, a flag byte, a
// literal, a reference and a cut, without the indentation and the line end. The log's trace, the
// token rows and every other copy of the trace take their lines from here.

// What a trace line stands for.
enum class TraceKind : std::uint8_t { kHeader, kFlags, kLiteral, kReference, kEof };

// Room for the longest text, a reference's "EE F0 (len = 03, offset = 0FEE)", and a NUL.
inline constexpr std::size_t kTraceTextCapacity = 32;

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

// How many tabs "debug.log" puts before an item of kind inside a group: one for tokens and cuts,
// none for the header and flag bytes.
inline constexpr std::size_t TraceDepth(TraceKind kind) {
  return kind == TraceKind::kHeader || kind == TraceKind::kFlags ? 0 : 1;
}

namespace trace_text {

inline constexpr char kDigits[] = "0123456789ABCDEF";

// Stores value as count upper-case hexadecimal digits at out and returns the end.
inline char* PutHex(char* out, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    out[i] = kDigits[value & 0xF];
    value >>= 4;
  }
  return out + count;
}

// Stores the count characters of a literal text at out and returns the end.
template <std::size_t kSize>
inline char* PutText(char* out, const char (&text)[kSize]) {
  std::memcpy(out, text, kSize - 1);
  return out + kSize - 1;
}

}  // namespace trace_text

// Stores item's line at text, which has room for kTraceTextCapacity bytes, NUL-terminated
// ("header = %08X", "%08X: %02X", "%c (%02X)" for a printable byte and "%02X" for any other,
// "%02X %02X (len = %02X, offset = %04X)", "### EOF"), and returns its length.
// Inlined wherever it is called, so a caller that knows the kind keeps only its branch.
__attribute__((always_inline)) inline std::size_t TraceText(const TraceLineItem& item, char* text) {
  using trace_text::PutHex;
  using trace_text::PutText;
  char* out = text;
  switch (item.kind) {
    case TraceKind::kHeader:
      out = PutHex(PutText(out, "header = "), item.value, 8);
      break;
    case TraceKind::kFlags:
      out = PutHex(PutText(PutHex(out, item.value, 8), ": "), item.first, 2);
      break;
    case TraceKind::kLiteral:
      // isprint in the C locale, which the tool never leaves: 0x20 to 0x7E.
      if (item.first >= 0x20 && item.first <= 0x7E) {
        *out++ = static_cast<char>(item.first);
        out = PutText(PutHex(PutText(out, " ("), item.first, 2), ")");
      } else {
        out = PutHex(out, item.first, 2);
      }
      break;
    case TraceKind::kReference: {
      const auto length = static_cast<std::uint32_t>(lzss::ReferenceLength(item.second));
      const auto position =
          static_cast<std::uint32_t>(lzss::ReferencePosition(item.first, item.second));
      out = PutHex(PutText(PutHex(out, item.first, 2), " "), item.second, 2);
      out = PutHex(PutText(out, " (len = "), length, 2);
      out = PutText(PutHex(PutText(out, ", offset = "), position, 4), ")");
      break;
    }
    case TraceKind::kEof:
      out = PutText(out, "### EOF");
      break;
  }
  *out = '\0';
  return static_cast<std::size_t>(out - text);
}
