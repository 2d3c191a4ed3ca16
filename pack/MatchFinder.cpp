#include "pack/MatchFinder.h"

#include <algorithm>

#include "format/LzssFormat.h"

namespace pack {
namespace {

constexpr int kHashBits = 16;
constexpr std::size_t kHashSize = std::size_t{1} << kHashBits;
constexpr std::uint64_t kNoPosition = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kWindow = lzss::kWindowSize;
constexpr std::uint64_t kMask = lzss::kWindowMask;
constexpr std::uint64_t kMinMatch = lzss::kMinMatch;
constexpr std::uint64_t kMaxMatch = lzss::kMaxMatch;

std::size_t HashOf(std::uint32_t key) { return (key * 2654435761u) >> (32 - kHashBits); }

std::size_t Hash3(const std::uint8_t* bytes) {
  return HashOf((std::uint32_t{bytes[0]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[2]);
}

std::size_t Hash4(const std::uint8_t* bytes) {
  return HashOf((std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                (std::uint32_t{bytes[2]} << 8) | bytes[3]);
}

}  // namespace

IMatchFinder::Chains::Chains() : head(kHashSize, kNoPosition), previous(kWindow, kNoPosition) {}

void IMatchFinder::Chains::Insert(std::uint64_t at, std::size_t hash) {
  previous[at & kMask] = head[hash];
  head[hash] = at;
}

IMatchFinder::IMatchFinder(std::size_t chainSteps)
    : chainSteps_(chainSteps), exhaustive_(chainSteps == kAllCandidates) {}

void IMatchFinder::Insert(const std::uint8_t* bytes, std::uint64_t base, std::uint64_t at,
                          std::uint64_t end) {
  const std::uint8_t* from = bytes + static_cast<std::size_t>(at - base);
  if (at + 3 <= end) three_.Insert(at, Hash3(from));
  if (!exhaustive_ && at + 4 <= end) four_.Insert(at, Hash4(from));
}

Match IMatchFinder::Next(const std::uint8_t* bytes, std::uint64_t base, std::uint64_t at,
                         std::uint64_t end) {
  // A cell the decoder never wrote still holds its initial zero, and a copy keeps the same
  // distance back for all its bytes, so the window at any point reads like the input's earlier
  // bytes preceded by a full window of zeros.
  if (!started_) {
    started_ = true;
    for (std::uint64_t zero = 0; zero < kWindow; ++zero) Insert(bytes, base, zero, end);
  }
  const std::uint64_t limit = std::min(kMaxMatch, end - at);
  const std::uint8_t* target = bytes + static_cast<std::size_t>(at - base);
  auto byteAt = [&](std::uint64_t position) {
    return bytes[static_cast<std::size_t>(position - base)];
  };
  auto lengthFrom = [&](std::uint64_t source, std::uint64_t known = 0) {
    std::uint64_t length = known;
    while (length < limit && byteAt(source + length) == target[length]) ++length;
    return length;
  };

  std::uint64_t bestLength = 0;
  std::uint64_t bestDistance = 0;
  // An exhaustive search walks the 3-byte chains to their end. A bounded one looks for longer
  // matches on the 4-byte chains, which are much shorter in text, and on the 3-byte chains only
  // for a first 3-byte match.
  auto walk = [&](const Chains& chains, std::size_t hash, std::uint64_t goal) {
    std::size_t steps = 0;
    for (std::uint64_t candidate = chains.head[hash];
         bestLength < goal && candidate != kNoPosition && at - candidate <= kWindow;
         candidate = chains.previous[candidate & kMask]) {
      if (steps++ == chainSteps_) {
        bounded_ = true;
        return;
      }
      // A longer match must agree at the first byte the best one got wrong.
      if (byteAt(candidate + bestLength) != target[bestLength]) continue;
      const std::uint64_t length = lengthFrom(candidate);
      if (length > bestLength) {
        bestLength = length;
        bestDistance = at - candidate;
      }
    }
  };

  if (limit >= kMinMatch) {
    // Inside a long repeat the previous distance usually still reaches the cap, which spares
    // the chain walks; all but the first byte of the previous match are known to agree.
    if (lastDistance_ != 0) {
      bestLength = lengthFrom(at - lastDistance_, std::min(lastLength_ - 1, limit));
      bestDistance = lastDistance_;
    }
    if (exhaustive_) {
      walk(three_, Hash3(target), limit);
    } else {
      if (limit > kMinMatch) walk(four_, Hash4(target), limit);
      walk(three_, Hash3(target), kMinMatch);
    }
  }
  Match match;
  if (bestLength >= kMinMatch) {
    match = {static_cast<std::uint16_t>(bestDistance), static_cast<std::uint8_t>(bestLength)};
    lastDistance_ = bestDistance;
    lastLength_ = bestLength;
  } else {
    lastDistance_ = 0;
  }
  Insert(bytes, base, at, end);
  return match;
}

MatchTable FindMatches(const std::vector<std::uint8_t>& input, std::size_t chainSteps) {
  std::vector<std::uint8_t> history(kWindow + input.size(), 0);
  std::copy(input.begin(), input.end(), history.begin() + static_cast<std::ptrdiff_t>(kWindow));
  IMatchFinder finder(chainSteps);
  MatchTable table;
  table.matches.resize(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    table.matches[i] = finder.Next(history.data(), 0, kWindow + i, history.size());
  }
  table.bounded = finder.Bounded();
  return table;
}

}  // namespace pack
