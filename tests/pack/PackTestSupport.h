#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Helpers for the packer's tests. The decoder and the oracle are written from the decoder's rules
// with plain numbers, not from the packer's code or the shared constants, so they check both.
namespace packtest {

using Bytes = std::vector<std::uint8_t>;

// Decodes a compressed file exactly as the tool does: after the 4-byte header, a group starts only
// while at least 9 bytes remain, every group tries all 8 tokens, references name absolute window
// positions and copy byte by byte. Returns nothing if the file ends inside a group.
inline std::optional<Bytes> Decode(const Bytes& file) {
  if (file.size() < 4) return std::nullopt;
  std::array<std::uint8_t, 4096> window{};
  std::size_t writePos = 4078;
  Bytes out;
  auto produce = [&](std::uint8_t ch) {
    out.push_back(ch);
    window[writePos] = ch;
    writePos = (writePos + 1) % 4096;
  };
  std::size_t at = 4;
  while (file.size() - at >= 9) {
    const unsigned flags = file[at++];
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((flags >> bit) & 1u) {
        if (at + 1 > file.size()) return std::nullopt;
        produce(file[at++]);
      } else {
        if (at + 2 > file.size()) return std::nullopt;
        const unsigned b1 = file[at++];
        const unsigned b2 = file[at++];
        std::size_t position = b1 | ((b2 & 0xF0u) << 4);
        for (unsigned k = 0; k < (b2 & 0x0Fu) + 3; ++k) {
          produce(window[position]);
          position = (position + 1) % 4096;
        }
      }
    }
  }
  return out;
}

// Size of the smallest file that decodes to exactly input, or nothing when no split of input into
// 8, 16, 24... tokens does. Tries every position of a simulated decoder window for references.
inline std::optional<std::size_t> SmallestPackedSize(const Bytes& input) {
  const std::size_t n = input.size();
  std::array<std::uint8_t, 4096> window{};
  std::size_t writePos = 4078;
  // bits[i][r]: fewest bits (9 per literal, 17 per reference, flag bits included) for a split of
  // input[0, i) into a token count that is r modulo 8.
  constexpr std::size_t kNone = ~std::size_t{0};
  std::vector<std::array<std::size_t, 8>> bits(n + 1);
  for (auto& row : bits) row.fill(kNone);
  bits[0][0] = 0;
  auto relax = [&](std::size_t from, std::size_t to, std::size_t cost) {
    for (std::size_t r = 0; r < 8; ++r) {
      if (bits[from][r] == kNone) continue;
      std::size_t& target = bits[to][(r + 1) % 8];
      target = std::min(target, bits[from][r] + cost);
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t cap = std::min<std::size_t>(18, n - i);
    std::size_t longest = 0;
    for (std::size_t position = 0; position < 4096 && longest < cap; ++position) {
      std::size_t length = 0;
      while (length < cap) {
        const std::size_t cell = (position + length) % 4096;
        // This copy has already overwritten cell if its write position passed it.
        const std::size_t writtenAt = (cell + 4096 - writePos) % 4096;
        const std::uint8_t ch = writtenAt < length ? input[i + writtenAt] : window[cell];
        if (ch != input[i + length]) break;
        ++length;
      }
      longest = std::max(longest, length);
    }
    relax(i, i + 1, 9);
    for (std::size_t length = 3; length <= longest; ++length) relax(i, i + length, 17);
    window[writePos] = input[i];
    writePos = (writePos + 1) % 4096;
  }
  if (bits[n][0] == kNone) return std::nullopt;
  return 4 + bits[n][0] / 8;
}

// Deterministic bytes with no structure: the same seed always gives the same input.
inline Bytes Random(std::size_t n, std::uint32_t seed) {
  Bytes out(n);
  std::uint32_t state = seed * 2654435761u + 1u;
  for (std::uint8_t& b : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return out;
}

// Text-like bytes: words from a small vocabulary in a seeded order, so repeats are frequent but
// irregular, as in prose.
inline Bytes Text(std::size_t n, std::uint32_t seed) {
  static const char* const kWords[] = {
      "the ",     "window ", "of ",      "a ",      "group ",    "holds ", "eight ", "tokens ",
      "and ",     "each ",   "literal ", "is ",     "one ",      "byte ",  "while ", "every ",
      "copy ",    "reads ",  "back ",    "from ",   "where ",    "it ",    "was ",   "stored ",
      "before, ", "so ",     "runs ",    "repeat ", "quickly. ", "Then ",  "text ",  "ends.\n"};
  const Bytes noise = Random(n, seed);
  Bytes out;
  for (std::size_t k = 0; out.size() < n; ++k) {
    const std::string word = kWords[noise[k % n] % 32];
    out.insert(out.end(), word.begin(), word.end());
  }
  out.resize(n);
  return out;
}

// The first bytes in hexadecimal, to show which input a failing case used.
inline std::string Hex(const Bytes& bytes, std::size_t limit = 64) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t k = 0; k < bytes.size() && k < limit; ++k) {
    out += kDigits[bytes[k] >> 4];
    out += kDigits[bytes[k] & 15];
    out += ' ';
  }
  if (bytes.size() > limit) out += "...";
  return out;
}

// Bytes in which no 3-byte sequence recurs within 32512 bytes, far beyond the window, and no byte
// is zero: the decoder's window never holds a reference for them, so the only arrangement is all
// literals. Pairs a byte below 128 with one above, counting through 127 * 128 values.
inline Bytes NoRepeats(std::size_t n) {
  Bytes out;
  for (std::size_t k = 0; out.size() < n; ++k) {
    out.push_back(static_cast<std::uint8_t>(1 + (k / 128) % 127));
    out.push_back(static_cast<std::uint8_t>(128 + k % 128));
  }
  out.resize(n);
  return out;
}

// An 18-byte block, then the given number of decoys that each repeat its first 4 bytes and end in
// 2 bytes of their own, then the block again. Only a search that gets past all the decoys finds
// the 18-byte repeat.
inline Bytes DecoyedRepeat(std::size_t decoys) {
  Bytes block;
  for (std::uint8_t b = 1; b <= 18; ++b) block.push_back(b);
  Bytes out = block;
  for (std::size_t k = 0; k < decoys; ++k) {
    out.insert(out.end(), block.begin(), block.begin() + 4);
    out.push_back(static_cast<std::uint8_t>(128 + k / 64));
    out.push_back(static_cast<std::uint8_t>(192 + k % 64));
  }
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

}  // namespace packtest
