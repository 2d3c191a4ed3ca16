#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Inputs.h"
#include "tests/support/Model.h"

// Helpers for the packer's tests: the test kit's reference model and inputs over the packer's
// byte vectors, and an oracle of the smallest packed size. The oracle is written from the
// decoder's rules with plain numbers, not from the packer's code or the shared constants, so it
// checks both.
namespace packtest {

using Bytes = std::vector<std::uint8_t>;

// The bytes of text as the packer takes them.
inline Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// What the reference model decodes file to, or nothing if the file ends inside a group or before
// the end of its header.
inline std::optional<Bytes> Decode(const Bytes& file) {
  const testing_support::Decoded decoded =
      testing_support::DecodeModel(std::string(file.begin(), file.end()));
  if (decoded.shortHeader || decoded.cut) return std::nullopt;
  return AsBytes(decoded.output);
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

// n bytes without structure, the same for the same seed: the kit's SeededNoise.
inline Bytes Random(std::size_t n, std::uint32_t seed) {
  return AsBytes(testing_support::SeededNoise(n, seed));
}

// n bytes of words, the same for the same seed: the kit's SeededWords.
inline Bytes Text(std::size_t n, std::uint32_t seed) {
  return AsBytes(testing_support::SeededWords(n, seed));
}

// n bytes that only literals can encode: the kit's NoRepeats.
inline Bytes NoRepeats(std::size_t n) { return AsBytes(testing_support::NoRepeats(n)); }

// An 18-byte repeat behind the given number of 4-byte decoys: the kit's DecoyedRepeat.
inline Bytes DecoyedRepeat(std::size_t decoys) {
  return AsBytes(testing_support::DecoyedRepeat(decoys));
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

}  // namespace packtest
