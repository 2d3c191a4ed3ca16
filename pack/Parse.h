// The parse: the cheapest split of a stretch of matched input into literals and references, for
// each shape the packer's streams must take. It is one dynamic programme, apart from the passes
// that read and settle the input and from the groups that carry the tokens out, so that what it
// costs and what it chooses can be read, and changed, in one place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/LzssFormat.h"
#include "pack/MatchFinder.h"

namespace pack {

// Costs in bits: a token's bytes plus its bit in the flag byte. A split of one stretch (at most
// kMaxStretch bytes, 17 bits each) stays below the unreachable mark, which with room for a sum
// fits the bits that a split's keys keep of a cost.
using Cost = std::uint32_t;
inline constexpr Cost kLiteralCost = 9;
inline constexpr Cost kReferenceCost = 17;
inline constexpr Cost kUnreachable = Cost{1} << 22;

// The longest stretch one split takes.
inline constexpr std::size_t kMaxStretch = std::size_t{128} << 10;

// Tokens in a group.
inline constexpr std::size_t kGroup = lzss::kTokensPerGroup;

// A group that ends in the lone first byte of a reference: the decoder reads it only with at
// least 9 bytes left, so the flag byte, the tokens before the cut and that byte make 9 or more,
// and the tokens before the cut are at least 7 bytes. A state is the tokens of the group so far
// and its references, counted up to the 3 that 4 tokens need.
inline constexpr std::size_t kRefsCounted = 4;
inline constexpr std::size_t kCutStates = kGroup * kRefsCounted;
// The cut state of a group with `tokens` tokens so far, `refs` of them references (up to 3).
constexpr std::size_t CutState(std::size_t tokens, std::size_t refs) {
  return tokens * kRefsCounted + refs;
}
// Whether a cut group may end after `tokens` tokens with `refs` references among them.
constexpr bool CutEndsHere(std::size_t tokens, std::size_t refs) {
  return tokens >= 1 && tokens + refs >= lzss::kMinGroupRemain - 2;
}
// The flag bits of the missing tokens and the reference's first byte.
constexpr Cost CutEndCost(std::size_t tokens) { return static_cast<Cost>(kGroup - tokens) + 8; }

// What a split of a stretch must come to, as states that each token moves on. Each has kStates
// states and After(state, reference), the state after a literal or a reference in that state.

// The cheapest split, whatever its token count.
struct AnyCount {
  static constexpr std::size_t kStates = 1;
  static constexpr std::size_t After(std::size_t /*state*/, bool /*reference*/) { return 0; }
};

// Whole groups: the state is the count of tokens still to come, modulo 8.
struct WholeGroups {
  static constexpr std::size_t kStates = kGroup;
  static constexpr std::size_t After(std::size_t state, bool /*reference*/) {
    return (state + kGroup - 1) % kGroup;
  }
};

// Whole groups, then a cut one: the state is the open group's tokens and references so far.
struct CutGroup {
  static constexpr std::size_t kStates = kCutStates;
  static constexpr std::size_t After(std::size_t state, bool reference) {
    const std::size_t tokens = state / kRefsCounted;
    const std::size_t refs = state % kRefsCounted;
    if (tokens + 1 == kGroup) return CutState(0, 0);
    return CutState(tokens + 1, reference ? std::min(refs + 1, kRefsCounted - 1) : refs);
  }
};

// The cheapest split of a stretch in each state of a shape: per position and state the length of
// the token that starts there (1 for a literal), and per state the cost of the whole stretch.
template <class Shape>
struct Split {
  std::vector<std::array<std::uint8_t, Shape::kStates>> steps;
  std::array<Cost, Shape::kStates> cost{};
};

// Splits matches[0, n) into literals and references of the matched distance, from the end back,
// at the fewest bits for each start state. atEnd holds the cost per state at n; a token that
// reaches past n costs `beyond` from there (0 where the stretch goes on, unreachable at the
// input's end, where no match reaches past it). Among equal costs the longer reference, and a
// literal before a reference.
template <class Shape>
void Parse(const Match* matches, std::size_t n, const std::array<Cost, Shape::kStates>& atEnd,
           Cost beyond, Split<Shape>& split);

// The split into whole groups, the one the last stretch of every input goes through, has a form
// of its own that keeps the eight residues in vector lanes (Parse.cpp).
template <>
void Parse<WholeGroups>(const Match* matches, std::size_t n, const std::array<Cost, kGroup>& atEnd,
                        Cost beyond, Split<WholeGroups>& split);

extern template void Parse<AnyCount>(const Match*, std::size_t,
                                     const std::array<Cost, AnyCount::kStates>&, Cost,
                                     Split<AnyCount>&);
extern template void Parse<CutGroup>(const Match*, std::size_t,
                                     const std::array<Cost, CutGroup::kStates>&, Cost,
                                     Split<CutGroup>&);

}  // namespace pack
