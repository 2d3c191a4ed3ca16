#include "pack/MatchFinder.h"

#include <algorithm>
#include <limits>

#include "format/LzssFormat.h"

namespace pack {
namespace {

constexpr int kHashBits = 16;
constexpr std::size_t kHashSize = std::size_t{1} << kHashBits;
constexpr std::size_t kNoPosition = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kWindow = lzss::kWindowSize;
constexpr std::size_t kMask = lzss::kWindowMask;
constexpr std::size_t kMinMatch = lzss::kMinMatch;
constexpr std::size_t kMaxMatch = lzss::kMaxMatch;

// Hashes the shortest match's worth of bytes, so equal prefixes share a chain.
std::size_t Hash(const std::uint8_t* bytes) {
  const std::uint32_t key =
      (std::uint32_t{bytes[0]} << 16) | (std::uint32_t{bytes[1]} << 8) | std::uint32_t{bytes[2]};
  return (key * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

MatchTable FindMatches(const std::vector<std::uint8_t>& input, Search search) {
  const std::size_t n = input.size();
  // A cell the decoder never wrote still holds its initial zero, and a copy keeps the same
  // distance back for all its bytes, so the window at any point reads like the input's earlier
  // bytes preceded by a full window of zeros.
  std::vector<std::uint8_t> history(kWindow + n, 0);
  std::copy(input.begin(), input.end(), history.begin() + static_cast<std::ptrdiff_t>(kWindow));
  const std::size_t total = history.size();

  std::vector<std::size_t> head(kHashSize, kNoPosition);
  // Indexed by position modulo the window: older entries are out of reach anyway.
  std::vector<std::size_t> previous(kWindow, kNoPosition);
  auto insert = [&](std::size_t at) {
    const std::size_t hash = Hash(&history[at]);
    previous[at & kMask] = head[hash];
    head[hash] = at;
  };
  for (std::size_t at = 0; at < kWindow && at + kMinMatch <= total; ++at) insert(at);

  const std::size_t maxSteps =
      search == Search::kExhaustive ? kNoPosition : static_cast<std::size_t>(kBoundedChainSteps);
  MatchTable table;
  table.matches.resize(n);
  std::size_t lastDistance = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = kWindow + i;
    const std::size_t limit = std::min(kMaxMatch, n - i);
    const std::uint8_t* target = &history[at];
    auto lengthFrom = [&](std::size_t source) {
      std::size_t length = 0;
      while (length < limit && history[source + length] == target[length]) ++length;
      return length;
    };

    std::size_t bestLength = 0;
    std::size_t bestDistance = 0;
    if (limit >= kMinMatch) {
      // Inside a long repeat the previous distance usually still reaches the cap, which spares
      // the chain walk.
      if (lastDistance != 0) {
        bestLength = lengthFrom(at - lastDistance);
        bestDistance = lastDistance;
      }
      std::size_t steps = 0;
      for (std::size_t candidate = head[Hash(target)];
           bestLength < limit && candidate != kNoPosition && at - candidate <= kWindow;
           candidate = previous[candidate & kMask]) {
        if (steps++ == maxSteps) {
          table.bounded = true;
          break;
        }
        // A longer match must agree at the first byte the best one got wrong.
        if (history[candidate + bestLength] != target[bestLength]) continue;
        const std::size_t length = lengthFrom(candidate);
        if (length > bestLength) {
          bestLength = length;
          bestDistance = at - candidate;
        }
      }
    }
    if (bestLength >= kMinMatch) {
      table.matches[i] = {static_cast<std::uint16_t>(bestDistance),
                          static_cast<std::uint8_t>(bestLength)};
      lastDistance = bestDistance;
    } else {
      lastDistance = 0;
    }
    if (at + kMinMatch <= total) insert(at);
  }
  return table;
}

}  // namespace pack
