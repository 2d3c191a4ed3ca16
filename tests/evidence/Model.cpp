#include "tests/evidence/Model.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace evidence {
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

Decoded DecodeModel(const std::string& file) {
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
  auto produce = [&](std::uint8_t ch) {
    result.output.push_back(static_cast<char>(ch));
    window[writePos] = ch;
    writePos = (writePos + 1) % kWindowBytes;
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
        result.lines.push_back({"\t### EOF", LineKind::kCut, at, result.output.size(), 0});
        break;
      }
      if (literal) {
        const std::uint8_t ch = byteAt(at++);
        result.lines.push_back(
            {LiteralText(ch), LineKind::kLiteral, at, result.output.size() + 1, 0});
        produce(ch);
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
        for (std::size_t k = 0; k < length; ++k) {
          produce(window[position]);
          position = (position + 1) % kWindowBytes;
        }
      }
    }
  }
  result.inputEnd = at;
  return result;
}

std::string Joined(const std::vector<TraceLine>& lines) {
  std::string text;
  for (const TraceLine& line : lines) text += line.text + "\r\n";
  return text;
}

WriteLimited WithWriteLimit(const Decoded& decoded, std::size_t limit) {
  WriteLimited result;
  result.inputEnd = decoded.inputEnd;
  for (const TraceLine& line : decoded.lines) {
    result.trace += line.text + "\r\n";
    if (line.IsToken() && line.outputEnd > limit) {
      // The token is traced before its bytes are written; its failing write ends the decode.
      result.trace += "\t### EOF\r\n";
      result.failed = true;
      result.inputEnd = line.inputEnd;
      break;
    }
  }
  result.output = decoded.output.substr(0, std::min(limit, decoded.output.size()));
  return result;
}

}  // namespace evidence
