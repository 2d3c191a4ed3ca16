#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Helpers for the packer's tests. The decoder and the oracle are written from the decoder's rules
// with plain numbers, not from the packer's code or the shared constants, so they check both.
namespace packtest {

using Bytes = std::vector<std::uint8_t>;

// The longest reference the decoder's window offers at each position of input, 0 where none:
// tries every window position, with a copy that overlaps the bytes it writes.
inline std::vector<std::size_t> LongestReferences(const Bytes& input) {
  const std::size_t n = input.size();
  std::array<std::uint8_t, 4096> window{};
  std::size_t writePos = 4078;
  std::vector<std::size_t> longest(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t cap = std::min<std::size_t>(18, n - i);
    for (std::size_t position = 0; position < 4096 && longest[i] < cap; ++position) {
      std::size_t length = 0;
      while (length < cap) {
        const std::size_t cell = (position + length) % 4096;
        // This copy has already overwritten cell if its write position passed it.
        const std::size_t writtenAt = (cell + 4096 - writePos) % 4096;
        const std::uint8_t ch = writtenAt < length ? input[i + writtenAt] : window[cell];
        if (ch != input[i + length]) break;
        ++length;
      }
      longest[i] = std::max(longest[i], length);
    }
    if (longest[i] < 3) longest[i] = 0;
    window[writePos] = input[i];
    writePos = (writePos + 1) % 4096;
  }
  return longest;
}

// Size of the smallest file that decodes to exactly input, or nothing when no split of input into
// 8, 16, 24... tokens does. Tries every position of a simulated decoder window for references.
inline std::optional<std::size_t> SmallestPackedSize(const Bytes& input) {
  const std::size_t n = input.size();
  const std::vector<std::size_t> longest = LongestReferences(input);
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
    relax(i, i + 1, 9);
    for (std::size_t length = 3; length <= longest[i]; ++length) relax(i, i + length, 17);
  }
  if (bits[n][0] == kNone) return std::nullopt;
  return 4 + bits[n][0] / 8;
}

// Size of the smallest file that decodes to exactly input with a cut last group: whole groups,
// then a flag byte, k tokens (1 to 7) of at least 7 bytes and the lone first byte of a
// reference, which the decoder reads with 9 bytes or more left and then hits the end.
inline std::optional<std::size_t> SmallestCutSize(const Bytes& input) {
  const std::size_t n = input.size();
  const std::vector<std::size_t> longest = LongestReferences(input);
  // bits[i][tokens][bytes]: fewest bits for input[0, i) with `tokens` tokens in the open group
  // taking `bytes` bytes (counted up to 7).
  constexpr std::size_t kNone = ~std::size_t{0};
  using Table = std::array<std::array<std::size_t, 8>, 8>;
  std::vector<Table> bits(n + 1);
  for (auto& table : bits) {
    for (auto& row : table) row.fill(kNone);
  }
  bits[0][0][0] = 0;
  auto relax = [&](std::size_t from, std::size_t to, std::size_t size, std::size_t cost) {
    for (std::size_t t = 0; t < 8; ++t) {
      for (std::size_t b = 0; b < 8; ++b) {
        if (bits[from][t][b] == kNone) continue;
        std::size_t& target =
            t == 7 ? bits[to][0][0] : bits[to][t + 1][std::min<std::size_t>(7, b + size)];
        target = std::min(target, bits[from][t][b] + cost);
      }
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    relax(i, i + 1, 1, 9);
    for (std::size_t length = 3; length <= longest[i]; ++length) relax(i, i + length, 2, 17);
  }
  std::size_t best = kNone;
  for (std::size_t t = 1; t < 8; ++t) {
    // The flag bits of the tokens that never come, and the reference's first byte.
    if (bits[n][t][7] != kNone) best = std::min(best, bits[n][t][7] + (8 - t) + 8);
  }
  if (best == kNone) return std::nullopt;
  return 4 + best / 8;
}

// What the tool's decoder makes of a file: the bytes it writes and whether its trace ends in
// "### EOF" because the file ends inside a group. Nothing if the file is shorter than a header.
struct Decoded {
  Bytes bytes;
  bool endsInEof = false;
};

inline std::optional<Decoded> DecodeAsTheTool(const Bytes& file) {
  if (file.size() < 4) return std::nullopt;
  std::array<std::uint8_t, 4096> window{};
  std::size_t writePos = 4078;
  Decoded out;
  auto produce = [&](std::uint8_t ch) {
    out.bytes.push_back(ch);
    window[writePos] = ch;
    writePos = (writePos + 1) % 4096;
  };
  std::size_t at = 4;
  while (file.size() - at >= 9) {
    const unsigned flags = file[at++];
    for (unsigned bit = 0; bit < 8; ++bit) {
      const bool literal = ((flags >> bit) & 1u) != 0;
      if (at + (literal ? 1 : 2) > file.size()) {
        out.endsInEof = true;
        return out;
      }
      if (literal) {
        produce(file[at++]);
        continue;
      }
      const unsigned b1 = file[at++];
      const unsigned b2 = file[at++];
      std::size_t position = b1 | ((b2 & 0xF0u) << 4);
      for (unsigned k = 0; k < (b2 & 0x0Fu) + 3; ++k) {
        produce(window[position]);
        position = (position + 1) % 4096;
      }
    }
  }
  return out;
}

// Decodes a compressed file exactly as the tool does: after the 4-byte header, a group starts only
// while at least 9 bytes remain, every group tries all 8 tokens, references name absolute window
// positions and copy byte by byte. Returns nothing if the file ends inside a group.
inline std::optional<Bytes> Decode(const Bytes& file) {
  std::optional<Decoded> decoded = DecodeAsTheTool(file);
  if (!decoded || decoded->endsInEof) return std::nullopt;
  return std::move(decoded->bytes);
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
