#include "pack/MatchFinder.h"

#include <algorithm>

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

std::size_t HashOf(std::uint32_t key) { return (key * 2654435761u) >> (32 - kHashBits); }

std::size_t Hash3(const std::uint8_t* bytes) {
  return HashOf((std::uint32_t{bytes[0]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[2]);
}

std::size_t Hash4(const std::uint8_t* bytes) {
  return HashOf((std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                (std::uint32_t{bytes[2]} << 8) | bytes[3]);
}

// Positions whose leading bytes share a hash, newest first.
struct Chains {
  std::vector<std::size_t> head = std::vector<std::size_t>(kHashSize, kNoPosition);
  // Indexed by position modulo the window: older entries are out of reach anyway.
  std::vector<std::size_t> previous = std::vector<std::size_t>(kWindow, kNoPosition);

  void Insert(std::size_t at, std::size_t hash) {
    previous[at & kMask] = head[hash];
    head[hash] = at;
  }
};

}  // namespace

MatchTable FindMatches(const std::vector<std::uint8_t>& input, std::size_t chainSteps) {
  const std::size_t n = input.size();
  // A cell the decoder never wrote still holds its initial zero, and a copy keeps the same
  // distance back for all its bytes, so the window at any point reads like the input's earlier
  // bytes preceded by a full window of zeros.
  std::vector<std::uint8_t> history(kWindow + n, 0);
  std::copy(input.begin(), input.end(), history.begin() + static_cast<std::ptrdiff_t>(kWindow));
  const std::size_t total = history.size();

  // An exhaustive search walks the 3-byte chains to their end. A bounded one looks for longer
  // matches on the 4-byte chains, which are much shorter in text, and on the 3-byte chains only
  // for a first 3-byte match.
  const bool exhaustive = chainSteps == kAllCandidates;
  Chains three;
  Chains four;
  auto insert = [&](std::size_t at) {
    if (at + 3 <= total) three.Insert(at, Hash3(&history[at]));
    if (!exhaustive && at + 4 <= total) four.Insert(at, Hash4(&history[at]));
  };
  for (std::size_t at = 0; at < kWindow; ++at) insert(at);

  MatchTable table;
  table.matches.resize(n);
  std::size_t lastDistance = 0;
  std::size_t lastLength = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = kWindow + i;
    const std::size_t limit = std::min(kMaxMatch, n - i);
    const std::uint8_t* target = &history[at];
    auto lengthFrom = [&](std::size_t source, std::size_t known = 0) {
      std::size_t length = known;
      while (length < limit && history[source + length] == target[length]) ++length;
      return length;
    };

    std::size_t bestLength = 0;
    std::size_t bestDistance = 0;
    // Walks one chain until the best match reaches goal bytes.
    auto walk = [&](const Chains& chains, std::size_t hash, std::size_t goal) {
      std::size_t steps = 0;
      for (std::size_t candidate = chains.head[hash];
           bestLength < goal && candidate != kNoPosition && at - candidate <= kWindow;
           candidate = chains.previous[candidate & kMask]) {
        if (steps++ == chainSteps) {
          table.bounded = true;
          return;
        }
        // A longer match must agree at the first byte the best one got wrong.
        if (history[candidate + bestLength] != target[bestLength]) continue;
        const std::size_t length = lengthFrom(candidate);
        if (length > bestLength) {
          bestLength = length;
          bestDistance = at - candidate;
        }
      }
    };

    if (limit >= kMinMatch) {
      // Inside a long repeat the previous distance usually still reaches the cap, which spares
      // the chain walks; all but the first byte of the previous match are known to agree.
      if (lastDistance != 0) {
        bestLength = lengthFrom(at - lastDistance, std::min(lastLength - 1, limit));
        bestDistance = lastDistance;
      }
      if (exhaustive) {
        walk(three, Hash3(target), limit);
      } else {
        if (limit > kMinMatch) walk(four, Hash4(target), limit);
        walk(three, Hash3(target), kMinMatch);
      }
    }
    if (bestLength >= kMinMatch) {
      table.matches[i] = {static_cast<std::uint16_t>(bestDistance),
                          static_cast<std::uint8_t>(bestLength)};
      lastDistance = bestDistance;
      lastLength = bestLength;
    } else {
      lastDistance = 0;
    }
    insert(at);
  }
  return table;
}

}  // namespace pack
