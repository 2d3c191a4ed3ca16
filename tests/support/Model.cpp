#include "tests/support/Model.h"

#include <array>
#include <cstdint>

namespace testing_support {
namespace {

// The window's size, where its first byte is stored, and the input a group needs to start.
constexpr std::size_t kWindowBytes = 4096;
constexpr std::size_t kFirstWritePos = 4078;
constexpr std::size_t kBytesForAGroup = 9;

// The value in upper-case hexadecimal with exactly `digits` digits, built by hand so the model does
// not share the log's formatting.
std::string Hex(std::uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

// The trace line of a literal: printable ASCII (0x20 to 0x7E) shown as itself and in hex, any
// other byte in hex only.
std::string LiteralText(std::uint8_t ch) {
  if (ch < 0x20 || ch > 0x7E) return "\t" + Hex(ch, 2);
  return "\t" + std::string(1, static_cast<char>(ch)) + " (" + Hex(ch, 2) + ")";
}

}  // namespace

std::string Decoded::Trace() const {
  std::string text;
  for (const TraceLine& line : lines) text += line.text + "\r\n";
  return text;
}

Decoded DecodeModel(const std::string& file, std::size_t writeLimit) {
  Decoded result;
  const std::size_t size = file.size();
  if (size < 4) {
    result.shortHeader = true;
    return result;
  }
  auto byteAt = [&file](std::size_t at) { return static_cast<std::uint8_t>(file[at]); };
  const std::uint32_t header = byteAt(0) | (std::uint32_t{byteAt(1)} << 8) |
                               (std::uint32_t{byteAt(2)} << 16) | (std::uint32_t{byteAt(3)} << 24);
  result.lines.push_back({"header = " + Hex(header, 8), LineKind::kHeader, 4, 0, 0});

  std::array<std::uint8_t, kWindowBytes> window{};
  std::size_t writePos = kFirstWritePos;
  // False when the output refuses the byte, which then reaches neither the output nor the window.
  auto produce = [&](std::uint8_t ch) {
    if (result.output.size() >= writeLimit) return false;
    result.output.push_back(static_cast<char>(ch));
    window[writePos] = ch;
    writePos = (writePos + 1) % kWindowBytes;
    return true;
  };
  auto endGroup = [&result](std::size_t at) {
    result.lines.push_back({"\t### EOF", LineKind::kEof, at, result.output.size(), 0});
  };

  std::size_t at = 4;
  while (size - at >= kBytesForAGroup) {
    const std::size_t groupPos = at;
    const std::uint8_t flags = byteAt(at++);
    result.lines.push_back(
        {Hex(static_cast<std::uint32_t>(groupPos & 0xFFFFFFFFu), 8) + ": " + Hex(flags, 2),
         LineKind::kGroup, at, result.output.size(), 0});
    for (int bit = 0; bit < 8; ++bit) {
      const bool literal = ((flags >> bit) & 1) != 0;
      const std::size_t needs = literal ? 1 : 2;
      if (size - at < needs) {
        // The read that fails leaves the input at its end, so no further group can start.
        at = size;
        result.cut = true;
        endGroup(at);
        break;
      }
      bool written = true;
      if (literal) {
        const std::uint8_t ch = byteAt(at++);
        result.lines.push_back(
            {LiteralText(ch), LineKind::kLiteral, at, result.output.size() + 1, 0});
        written = produce(ch);
      } else {
        const std::uint8_t b1 = byteAt(at++);
        const std::uint8_t b2 = byteAt(at++);
        std::size_t position = b1 + (std::size_t{b2} / 16) * 256;
        const std::size_t length = (b2 % 16) + 3;
        result.lines.push_back({"\t" + Hex(b1, 2) + " " + Hex(b2, 2) +
                                    " (len = " + Hex(static_cast<std::uint32_t>(length), 2) +
                                    ", offset = " + Hex(static_cast<std::uint32_t>(position), 4) +
                                    ")",
                                LineKind::kReference, at, result.output.size() + length, length});
        // Each byte is fetched only after the previous one is stored, so overlaps repeat.
        for (std::size_t k = 0; k < length && written; ++k) {
          written = produce(window[position]);
          position = (position + 1) % kWindowBytes;
        }
      }
      if (!written) {
        // The token is traced before its bytes are written; its failing write ends the decode.
        result.writeFailed = true;
        endGroup(at);
        result.inputEnd = at;
        return result;
      }
    }
  }
  result.inputEnd = at;
  return result;
}

const char* KindName(LineKind kind) {
  switch (kind) {
    case LineKind::kHeader:
      return "header";
    case LineKind::kGroup:
      return "flags";
    case LineKind::kLiteral:
      return "literal";
    case LineKind::kReference:
      return "reference";
    case LineKind::kEof:
      break;
  }
  return "eof";
}

}  // namespace testing_support
