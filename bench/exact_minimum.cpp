// The smallest files the format allows for an input, computed exactly, as the yardstick of the
// packer's compression: `exact_minimum FILE` prints "whole N cut M", each N or M the size in
// bytes of the smallest file of that shape (whole groups; a cut last group) or "none".
// `exact_minimum FILE PACKED` also decodes PACKED by the decoder's rules and adds "packed K
// whole" or "packed K cut" when it gives back exactly FILE in that shape; otherwise it says
// "packed K wrong" and exits with status 1.
//
// It shares no code with the packer. For every position it finds the longest copy the decoder's
// window offers by walking every earlier position whose next 3 bytes agree, up to 4096 back,
// over a history that starts with the window's 4096 zeros; any shorter copy from the same place
// is offered too. A dynamic program over positions then finds the fewest bits (9 per literal,
// 17 per reference, flag bits included) for each token count modulo 8 and, for the cut shape,
// for the tokens and bytes of the open group. Memory grows with the input: it is a measuring
// tool, not the packer.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kWindow = 4096;
constexpr std::size_t kLongest = 18;
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// The longest copy at every input position, 0 where it is under 3 bytes.
std::vector<std::uint8_t> LongestCopies(const std::vector<std::uint8_t>& input) {
  const std::size_t n = input.size();
  std::vector<std::uint8_t> history(kWindow + n, 0);
  std::copy(input.begin(), input.end(), history.begin() + kWindow);
  constexpr std::uint32_t kNoPosition = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> head(std::size_t{1} << 24, kNoPosition);
  std::vector<std::uint32_t> previous(history.size(), kNoPosition);
  auto key = [&](std::size_t at) {
    return (std::uint32_t{history[at]} << 16) | (std::uint32_t{history[at + 1]} << 8) |
           history[at + 2];
  };
  auto insert = [&](std::size_t at) {
    if (at + 3 > history.size()) return;
    const std::uint32_t k = key(at);
    previous[at] = head[k];
    head[k] = static_cast<std::uint32_t>(at);
  };
  for (std::size_t at = 0; at < kWindow; ++at) insert(at);
  std::vector<std::uint8_t> longest(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = kWindow + i;
    const std::size_t cap = std::min(kLongest, n - i);
    std::size_t best = 0;
    if (cap >= 3) {
      for (std::uint32_t candidate = head[key(at)];
           candidate != kNoPosition && at - candidate <= kWindow && best < cap;
           candidate = previous[candidate]) {
        std::size_t length = 0;
        while (length < cap && history[candidate + length] == history[at + length]) ++length;
        best = std::max(best, length);
      }
    }
    longest[i] = static_cast<std::uint8_t>(best >= 3 ? best : 0);
    insert(at);
  }
  return longest;
}

// State of the cut shape: tokens in the open group (0 to 7) and their bytes, counted up to 7.
constexpr std::size_t CutState(std::size_t tokens, std::size_t bytes) { return tokens * 8 + bytes; }

// The shape of a packed file that decodes to exactly `input`: "whole" when it ends after its
// last group, "cut" when it ends inside one; "wrong" when it decodes to anything else or leaves
// bytes that are never decoded.
std::string ShapeOf(const std::vector<std::uint8_t>& packed,
                    const std::vector<std::uint8_t>& input) {
  if (packed.size() < 4) return "wrong";
  std::vector<std::uint8_t> window(kWindow, 0);
  std::size_t writePos = kWindow - kLongest;
  std::vector<std::uint8_t> out;
  auto produce = [&](std::uint8_t byte) {
    out.push_back(byte);
    window[writePos] = byte;
    writePos = (writePos + 1) % kWindow;
  };
  std::size_t at = 4;
  bool cut = false;
  // A group is started only while at least 9 bytes remain.
  while (!cut && packed.size() - at >= 9) {
    const unsigned flags = packed[at++];
    for (int bit = 0; bit < 8; ++bit) {
      if ((flags >> bit) & 1u) {
        if (at + 1 > packed.size()) {
          cut = true;
          break;
        }
        produce(packed[at++]);
      } else {
        if (at + 2 > packed.size()) {
          cut = true;
          at = packed.size();
          break;
        }
        const std::uint8_t b1 = packed[at];
        const std::uint8_t b2 = packed[at + 1];
        at += 2;
        std::size_t position = b1 | ((b2 & 0xF0u) << 4);
        for (std::size_t k = 0; k < (b2 & 0x0Fu) + 3u; ++k) {
          produce(window[position]);
          position = (position + 1) % kWindow;
        }
      }
    }
  }
  if (out != input || at != packed.size()) return "wrong";
  return cut ? "cut" : "whole";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: exact_minimum FILE [PACKED]\n");
    return 2;
  }
  auto readAll = [](const char* path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", path);
      return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  };
  std::vector<std::uint8_t> input;
  if (!readAll(argv[1], input)) return 1;
  std::string packedShape;
  std::size_t packedSize = 0;
  if (argc == 3) {
    std::vector<std::uint8_t> packed;
    if (!readAll(argv[2], packed)) return 1;
    packedShape = ShapeOf(packed, input);
    packedSize = packed.size();
  }
  const std::size_t n = input.size();
  const std::vector<std::uint8_t> longest = LongestCopies(input);

  // Forward over positions; a ring of the last kLongest + 1 positions' best bits.
  constexpr std::size_t kRing = 32;
  std::vector<std::array<std::uint64_t, 8>> whole(kRing);
  std::vector<std::array<std::uint64_t, 64>> cut(kRing);
  for (auto& row : whole) row.fill(kNone);
  for (auto& row : cut) row.fill(kNone);
  whole[0][0] = 0;
  cut[0][CutState(0, 0)] = 0;
  auto lower = [](std::uint64_t& into, std::uint64_t value) { into = std::min(into, value); };
  for (std::size_t i = 0; i < n; ++i) {
    const auto& fromWhole = whole[i % kRing];
    const auto& fromCut = cut[i % kRing];
    auto relax = [&](std::size_t to, std::size_t size, std::uint64_t bits) {
      auto& intoWhole = whole[to % kRing];
      auto& intoCut = cut[to % kRing];
      for (std::size_t r = 0; r < 8; ++r) {
        if (fromWhole[r] != kNone) lower(intoWhole[(r + 1) % 8], fromWhole[r] + bits);
      }
      for (std::size_t t = 0; t < 8; ++t) {
        for (std::size_t b = 0; b < 8; ++b) {
          const std::uint64_t from = fromCut[CutState(t, b)];
          if (from == kNone) continue;
          const std::size_t next =
              t == 7 ? CutState(0, 0) : CutState(t + 1, std::min<std::size_t>(7, b + size));
          lower(intoCut[next], from + bits);
        }
      }
    };
    relax(i + 1, 1, 9);
    for (std::size_t length = 3; length <= longest[i]; ++length) relax(i + length, 2, 17);
    // Position i is done with; its slot serves position i + kRing next.
    whole[i % kRing].fill(kNone);
    cut[i % kRing].fill(kNone);
  }
  const std::uint64_t wholeBits = whole[n % kRing][0];
  std::uint64_t cutBits = kNone;
  for (std::size_t t = 1; t < 8; ++t) {
    // The flag bits of the tokens that never come, and the reference's first byte.
    const std::uint64_t bits = cut[n % kRing][CutState(t, 7)];
    if (bits != kNone) cutBits = std::min(cutBits, bits + (8 - t) + 8);
  }
  auto show = [](std::uint64_t bits) {
    return bits == kNone ? std::string("none") : std::to_string(4 + bits / 8);
  };
  std::printf("whole %s cut %s", show(wholeBits).c_str(), show(cutBits).c_str());
  if (argc == 3) std::printf(" packed %zu %s", packedSize, packedShape.c_str());
  std::printf("\n");
  return packedShape == "wrong" ? 1 : 0;
}
