#include "pack/MatchFinder.h"

#include <algorithm>
#include <cstring>

#include "format/LzssFormat.h"

namespace pack {
namespace {

constexpr int kHashBits = 16;
constexpr std::size_t kHashSize = std::size_t{1} << kHashBits;
constexpr std::uint64_t kNoPosition = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kWindow = lzss::kWindowSize;
constexpr std::uint64_t kMinMatch = lzss::kMinMatch;
constexpr std::uint64_t kMaxMatch = lzss::kMaxMatch;

std::size_t HashOf(std::uint32_t key) { return (key * 2654435761u) >> (32 - kHashBits); }

std::size_t Hash3(const std::uint8_t* bytes) {
  return HashOf((std::uint32_t{bytes[0]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[2]);
}

// How far source and target agree from `known` on, up to limit: eight bytes at a time while
// they agree, then byte by byte.
std::uint64_t AgreeingLength(const std::uint8_t* source, const std::uint8_t* target,
                             std::uint64_t known, std::uint64_t limit) {
  std::uint64_t length = known;
  for (; length + 8 <= limit; length += 8) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, source + length, sizeof a);
    std::memcpy(&b, target + length, sizeof b);
    if (a != b) break;
  }
  while (length < limit && source[length] == target[length]) ++length;
  return length;
}

// Positions kept in the tree: twice the window, so a position and the one a window back, which
// a copy may still reach, never share a slot.
constexpr std::uint64_t kSlots = 2 * kWindow;

std::size_t Hash4(const std::uint8_t* bytes) {
  return HashOf((std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                (std::uint32_t{bytes[2]} << 8) | bytes[3]);
}

}  // namespace

IMatchFinder::IMatchFinder(std::size_t chainSteps)
    : chainSteps_(chainSteps),
      root_(kHashSize, kNoPosition),
      children_(2 * kSlots, kNoPosition),
      head3_(kHashSize, kNoPosition),
      previous3_(kSlots, kNoPosition) {}

Match IMatchFinder::Insert(const std::uint8_t* bytes, std::uint64_t base, std::uint64_t at,
                           std::uint64_t end) {
  const std::uint64_t limit = std::min(kMaxMatch, end - at);
  if (limit < kMinMatch) return {};
  const std::uint8_t* target = bytes + static_cast<std::size_t>(at - base);
  // Three-byte matches come from a chain of their own; the trees hold 4 bytes or more.
  Match best;
  {
    const std::size_t hash3 = Hash3(target);
    std::size_t steps = 0;
    for (std::uint64_t candidate = head3_[hash3];
         candidate != kNoPosition && at - candidate <= kWindow;
         candidate = previous3_[candidate % kSlots]) {
      if (steps++ == chainSteps_) {
        bounded_ = true;
        break;
      }
      const std::uint8_t* source = bytes + static_cast<std::size_t>(candidate - base);
      if (source[0] == target[0] && source[1] == target[1] && source[2] == target[2]) {
        best = {static_cast<std::uint16_t>(at - candidate), 3};
        break;
      }
    }
    previous3_[at % kSlots] = head3_[hash3];
    head3_[hash3] = at;
  }
  if (limit < 4) return best;
  const std::size_t hash = Hash4(target);
  std::uint64_t candidate = root_[hash];
  root_[hash] = at;
  // The new position becomes the root: the old tree splits along the search path into its left
  // subtree (smaller strings) and its right one (larger strings), hung from these two slots.
  std::uint64_t* left = &children_[2 * (at % kSlots)];
  std::uint64_t* right = left + 1;
  // Every string in the part of the tree still to search agrees with the target in the shorter
  // of these prefixes.
  std::uint64_t leftLength = 0;
  std::uint64_t rightLength = 0;
  for (std::size_t steps = 0;; ++steps) {
    // Children are older than their parents, so a position out of the window ends the branch.
    if (candidate == kNoPosition || at - candidate > kWindow || steps == chainSteps_) {
      if (steps == chainSteps_ && candidate != kNoPosition && at - candidate <= kWindow) {
        bounded_ = true;
      }
      *left = kNoPosition;
      *right = kNoPosition;
      break;
    }
    std::uint64_t* pair = &children_[2 * (candidate % kSlots)];
    const std::uint8_t* source = bytes + static_cast<std::size_t>(candidate - base);
    const std::uint64_t length =
        AgreeingLength(source, target, std::min(leftLength, rightLength), limit);
    if (length > best.length) {
      best.length = static_cast<std::uint8_t>(length);
      best.distance = static_cast<std::uint16_t>(at - candidate);
    }
    if (length == limit) {
      // Equal as far as compared: the candidate's subtrees become the new root's.
      *left = pair[0];
      *right = pair[1];
      break;
    }
    if (source[length] < target[length]) {
      *left = candidate;
      left = pair + 1;
      candidate = *left;
      leftLength = length;
    } else {
      *right = candidate;
      right = pair;
      candidate = *right;
      rightLength = length;
    }
  }
  if (best.length < kMinMatch) best = {};
  return best;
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
  // Inside a repeat longer than a reference, the copy from the same distance goes on to the cap
  // again; such positions skip the search and stay out of the trees, which costs a little
  // compression at most and much time on runs. An exhaustive search skips nothing.
  if (chainSteps_ != kAllCandidates && last_.length == kMaxMatch && end - at >= kMaxMatch) {
    const std::uint8_t* target = bytes + static_cast<std::size_t>(at - base);
    const std::uint8_t* source = target - last_.distance;
    if (AgreeingLength(source, target, kMaxMatch - 1, kMaxMatch) == kMaxMatch) return last_;
  }
  last_ = Insert(bytes, base, at, end);
  return last_;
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
