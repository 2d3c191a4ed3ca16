#pragma once

#include <cstdint>

// Constants of the compressed format, shared by the decoder and the packer.
namespace lzss {

// Bytes of the little-endian header that precedes the groups.
inline constexpr int kHeaderSize = 4;

// Size of the sliding window; positions in references are absolute indexes into it.
inline constexpr int kWindowSize = 4096;

// Mask that wraps a window position.
inline constexpr int kWindowMask = kWindowSize - 1;

// Longest reference; the window is initially filled with zeros.
inline constexpr int kMaxMatch = 18;

// Shortest reference: a length nibble of 0 means this many bytes.
inline constexpr int kMinMatch = 3;

// Where the first produced byte is stored in the window.
inline constexpr int kWindowStart = kWindowSize - kMaxMatch;

// Tokens described by one flag byte; bit 0 describes the first.
inline constexpr int kTokensPerGroup = 8;

// A group is started only while at least this many input bytes remain.
inline constexpr int kMinGroupRemain = 9;

// Window position of a reference token made of the bytes b1 and b2.
inline constexpr int ReferencePosition(std::uint8_t b1, std::uint8_t b2) {
  return b1 | ((b2 & 0xF0) << 4);
}

// Length of a reference token whose second byte is b2.
inline constexpr int ReferenceLength(std::uint8_t b2) { return (b2 & 0x0F) + kMinMatch; }

// First byte of the reference token that copies from window position `position` (0 to 4095).
inline constexpr std::uint8_t ReferenceFirstByte(int position) {
  return static_cast<std::uint8_t>(position & 0xFF);
}

// Second byte of the reference token that copies `length` bytes (3 to 18) from window position
// `position`.
inline constexpr std::uint8_t ReferenceSecondByte(int position, int length) {
  return static_cast<std::uint8_t>(((position >> 4) & 0xF0) | (length - kMinMatch));
}

}  // namespace lzss
