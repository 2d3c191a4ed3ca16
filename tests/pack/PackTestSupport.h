#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Inputs.h"
#include "tests/support/Model.h"

// Helpers for the packer's tests: the test kit's reference model and inputs over the packer's
// byte vectors, and an oracle of the smallest packed size. The oracle is written from the
// decoder's rules with plain numbers, not from the packer's code or the shared constants, so it
// checks both.
namespace packtest {

// The packer's usage, as it prints it for a command line it does not take.
inline const std::string kUsage =
    "usage: quorlex-pack [-f] [-c] [in [out]]\n"
    "       quorlex-pack -d [-f] [-c] [--at OFFSET] [in [out]]\n"
    "       quorlex-pack -d --all [-f] CONTAINER DIR\n";

using testing_support::AsByteVector;
using testing_support::ByteVector;

// The bytes of text as the packer takes them.

// What the tool's decoder makes of a file, by the reference model: the bytes it writes and
// whether its trace ends in "### EOF" because the file ends inside a group. Nothing if the file
// is shorter than a header.
struct Decoded {
  ByteVector bytes;
  bool endsInEof = false;
};

inline std::optional<Decoded> DecodeAsTheTool(const ByteVector& file) {
  const testing_support::Decoded decoded =
      testing_support::DecodeModel(std::string(file.begin(), file.end()));
  if (decoded.shortHeader) return std::nullopt;
  return Decoded{AsByteVector(decoded.output), decoded.cut};
}

// What the reference model decodes file to, or nothing if the file ends inside a group or before
// the end of its header.
inline std::optional<ByteVector> Decode(const ByteVector& file) {
  std::optional<Decoded> decoded = DecodeAsTheTool(file);
  if (!decoded || decoded->endsInEof) return std::nullopt;
  return std::move(decoded->bytes);
}

// The longest reference the decoder's window offers at each position of input, 0 where none:
// tries every window position whose cell holds the position's byte (the copy's first byte comes
// from that cell), with a copy that overlaps the bytes it writes.
inline std::vector<std::size_t> LongestReferences(const ByteVector& input) {
  const std::size_t n = input.size();
  std::array<std::uint8_t, 4096> window{};
  // The cells holding each byte value, and where each cell stands in its value's list.
  std::array<std::vector<std::size_t>, 256> cellsOf;
  std::array<std::size_t, 4096> slot{};
  for (std::size_t cell = 0; cell < 4096; ++cell) {
    slot[cell] = cell;
    cellsOf[0].push_back(cell);
  }
  std::size_t writePos = 4078;
  std::vector<std::size_t> longest(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t cap = std::min<std::size_t>(18, n - i);
    for (const std::size_t position : cellsOf[input[i]]) {
      if (longest[i] >= cap) break;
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
    // The cell written moves from the list of its old byte to that of its new one.
    std::vector<std::size_t>& from = cellsOf[window[writePos]];
    from[slot[writePos]] = from.back();
    slot[from.back()] = slot[writePos];
    from.pop_back();
    slot[writePos] = cellsOf[input[i]].size();
    cellsOf[input[i]].push_back(writePos);
    window[writePos] = input[i];
    writePos = (writePos + 1) % 4096;
  }
  return longest;
}

// Size of the smallest file that decodes to exactly input, or nothing when no split of input into
// 8, 16, 24... tokens does. Tries every position of a simulated decoder window for references.
inline std::optional<std::size_t> SmallestPackedSize(const ByteVector& input) {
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
inline std::optional<std::size_t> SmallestCutSize(const ByteVector& input) {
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

// n bytes without structure, the same for the same seed: the kit's SeededNoise.
inline ByteVector Random(std::size_t n, std::uint32_t seed) {
  return AsByteVector(testing_support::SeededNoise(n, seed));
}

// n bytes of words, the same for the same seed: the kit's SeededWords.
inline ByteVector Text(std::size_t n, std::uint32_t seed) {
  return AsByteVector(testing_support::SeededWords(n, seed));
}

// Near-identical passages of text, each copied from the one before with a few bytes changed:
// each copy lies in the window of the next but not of the one after, so only a search that keeps
// every position of the copy before finds the long matches into it.
inline ByteVector DriftingPassages(std::size_t passage, std::size_t count, std::uint32_t seed) {
  ByteVector current = Text(passage, seed);
  ByteVector out;
  std::uint32_t state = seed;
  for (std::size_t k = 0; k < count; ++k) {
    out.insert(out.end(), current.begin(), current.end());
    for (int change = 0; change < 3; ++change) {
      state = state * 1103515245u + 12345u;
      current[(state >> 8) % passage] = static_cast<std::uint8_t>('A' + (state >> 24) % 26);
    }
  }
  return out;
}

// n bytes that only literals can encode: the kit's NoRepeats.
inline ByteVector NoRepeats(std::size_t n) { return AsByteVector(testing_support::NoRepeats(n)); }

// An 18-byte repeat behind the given number of 4-byte decoys: the kit's DecoyedRepeat.
inline ByteVector DecoyedRepeat(std::size_t decoys) {
  return AsByteVector(testing_support::DecoyedRepeat(decoys));
}

// The first bytes in hexadecimal, to show which input a failing case used.
inline std::string Hex(const ByteVector& bytes, std::size_t limit = 64) {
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
