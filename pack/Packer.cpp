#include "pack/Packer.h"

#include <array>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/LzssFormat.h"

namespace pack {
namespace {

// Costs in bits: a token's bytes plus its bit in the flag byte.
using Cost = std::uint64_t;
constexpr Cost kLiteralCost = 9;
constexpr Cost kReferenceCost = 17;
// Far above any real cost yet far from overflow, so sums with it stay comparable.
constexpr Cost kUnreachable = std::numeric_limits<Cost>::max() / 4;

constexpr std::size_t kGroup = lzss::kTokensPerGroup;
constexpr std::size_t kMinMatch = lzss::kMinMatch;
// Costs are needed for the next kMaxMatch positions only; a power of two keeps the index cheap.
constexpr std::size_t kRing = 32;
static_assert(kRing > lzss::kMaxMatch, "the ring must hold a position and a longest reference on");
// Bytes at the end first re-arranged to make the token count a multiple of 8; grows when the
// end alone cannot do it.
constexpr std::size_t kFirstTail = 4096;

// A token's length is stored at the index where it starts: 1 for a literal, 3 to 18 for a
// reference at the distance of that position's match.
using Steps = std::vector<std::uint8_t>;

// Fills steps with the cheapest tokenization of the whole input, whatever its token count.
void ChooseCheapest(const std::vector<Match>& matches, Steps& steps) {
  const std::size_t n = matches.size();
  std::array<Cost, kRing> cost{};  // cost of the cheapest tokenization of [i, n)
  for (std::size_t i = n; i-- > 0;) {
    Cost best = cost[(i + 1) % kRing] + kLiteralCost;
    std::uint8_t step = 1;
    for (std::size_t length = matches[i].length; length >= kMinMatch; --length) {
      const Cost option = cost[(i + length) % kRing] + kReferenceCost;
      if (option < best) {
        best = option;
        step = static_cast<std::uint8_t>(length);
      }
    }
    cost[i % kRing] = best;
    steps[i] = step;
  }
}

// Re-tokenizes [start, n) at the lowest cost such that `before` tokens ahead of start plus those
// of the tail are a multiple of 8; false, with steps untouched, when no such tail exists.
bool ArrangeTail(const std::vector<Match>& matches, std::size_t start, std::size_t before,
                 Steps& steps) {
  const std::size_t n = matches.size();
  using PerResidue = std::array<Cost, kGroup>;
  // cost[i % kRing][r]: cheapest tokenization of [i, n) whose token count is r modulo 8.
  std::array<PerResidue, kRing> cost{};
  for (PerResidue& row : cost) row.fill(kUnreachable);
  cost[n % kRing][0] = 0;
  // choice[i - start][r]: the first token's length in that tokenization.
  std::vector<std::array<std::uint8_t, kGroup>> choice(n - start);
  for (std::size_t i = n; i-- > start;) {
    PerResidue& row = cost[i % kRing];
    for (std::size_t residue = 0; residue < kGroup; ++residue) {
      const std::size_t rest = (residue + kGroup - 1) % kGroup;
      Cost best = cost[(i + 1) % kRing][rest] + kLiteralCost;
      std::uint8_t step = 1;
      for (std::size_t length = matches[i].length; length >= kMinMatch; --length) {
        const Cost option = cost[(i + length) % kRing][rest] + kReferenceCost;
        if (option < best) {
          best = option;
          step = static_cast<std::uint8_t>(length);
        }
      }
      row[residue] = best < kUnreachable ? best : kUnreachable;
      choice[i - start][residue] = step;
    }
  }

  std::size_t residue = (kGroup - before % kGroup) % kGroup;
  if (cost[start % kRing][residue] >= kUnreachable) return false;
  for (std::size_t i = start; i < n; residue = (residue + kGroup - 1) % kGroup) {
    const std::uint8_t step = choice[i - start][residue];
    steps[i] = step;
    i += step;
  }
  return true;
}

// Chooses tokens whose count is a multiple of 8: the cheapest tokenization, with the shortest end
// re-arranged that can fix the count; false when even the whole input cannot be arranged.
bool ArrangeTokens(const std::vector<Match>& matches, Steps& steps) {
  const std::size_t n = matches.size();
  steps.assign(n, 0);
  ChooseCheapest(matches, steps);
  for (std::size_t tail = kFirstTail;; tail *= 4) {
    const std::size_t limit = n > tail ? n - tail : 0;
    std::size_t start = 0;
    std::size_t before = 0;
    while (start < limit && start + steps[start] <= limit) {
      start += steps[start];
      ++before;
    }
    if (ArrangeTail(matches, start, before, steps)) return true;
    if (start == 0) return false;
  }
}

// Writes the header and the groups for tokens whose count is a multiple of 8.
std::vector<std::uint8_t> Emit(const std::vector<std::uint8_t>& input,
                               const std::vector<Match>& matches, const Steps& steps) {
  const std::size_t n = input.size();
  std::vector<std::uint8_t> out;
  out.reserve(lzss::kHeaderSize + n + n / kGroup + 1);
  // Byte by byte, so the header reads the same whatever the host's byte order.
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((n >> shift) & 0xFF));
  }
  constexpr std::size_t kMask = lzss::kWindowMask;
  for (std::size_t i = 0; i < n;) {
    const std::size_t flagAt = out.size();
    out.push_back(0);
    unsigned flags = 0;
    for (unsigned bit = 0; bit < kGroup; ++bit) {
      if (i >= n) throw std::logic_error("token count is not a multiple of 8");
      const std::size_t step = steps[i];
      if (step == 1) {
        flags |= 1u << bit;
        out.push_back(input[i]);
      } else {
        // The decoder stores byte i at kWindowStart + i, so the source sits `distance` before.
        const std::size_t position =
            (lzss::kWindowStart + (i & kMask) + lzss::kWindowSize - matches[i].distance) & kMask;
        out.push_back(static_cast<std::uint8_t>(position & 0xFF));
        out.push_back(static_cast<std::uint8_t>(((position >> 4) & 0xF0) | (step - kMinMatch)));
      }
      i += step;
    }
    out[flagAt] = static_cast<std::uint8_t>(flags);
  }
  return out;
}

// A failed result whose one-line message names the input's length and the reason.
PackResult Failure(std::size_t n, const char* reason) {
  PackResult result;
  result.error = "cannot pack " + std::to_string(n) + " bytes: " + reason;
  return result;
}

}  // namespace

PackResult Pack(const std::vector<std::uint8_t>& input, std::size_t chainSteps) {
  const std::size_t n = input.size();
  if (n > std::numeric_limits<std::uint32_t>::max()) {
    return Failure(n, "the length does not fit the 32-bit header");
  }
  // Every token yields at least one byte, so fewer than 8 bytes cannot fill a group.
  if (n > 0 && n < kGroup) {
    return Failure(n, "a group needs 8 tokens and every token yields at least one byte");
  }
  MatchTable table = FindMatches(input, chainSteps);
  Steps steps;
  bool arranged = ArrangeTokens(table.matches, steps);
  // Whether an arrangement exists depends only on the longest match at each position, so a
  // search that may have missed some gets one exhaustive retry before giving up.
  if (!arranged && table.bounded) {
    table = FindMatches(input, kAllCandidates);
    arranged = ArrangeTokens(table.matches, steps);
  }
  if (!arranged) {
    return Failure(n, "no whole groups of 8 tokens spell out exactly this input");
  }
  PackResult result;
  result.bytes = Emit(input, table.matches, steps);
  return result;
}

}  // namespace pack
