#include "pack/Parse.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "format/LzssFormat.h"

namespace pack {
namespace {

constexpr std::size_t kMinMatch = lzss::kMinMatch;
// Costs are needed for the next kMaxMatch positions only; a power of two keeps the index cheap.
constexpr std::size_t kRing = 32;
static_assert(kRing > lzss::kMaxMatch, "the ring must hold a position and a longest reference on");

// Whether a reference can end at a place, asked going from the end back. Where few positions have
// a match, as in random data, a split keeps what it needs at a place only when one of the
// positions 3 to 18 before it has one, as a count of those tells; what a reference then reads was
// kept at such places only.
class ReferenceEnds final {
 public:
  ReferenceEnds(const Match* matches, std::size_t n) : matches_(matches), n_(n) {
    std::size_t withMatches = 0;
    for (std::size_t at = 0; at < n; ++at) withMatches += HasMatch(at);
    sparse_ = withMatches < n / 8;
    for (std::size_t at = n >= lzss::kMaxMatch ? n - lzss::kMaxMatch : 0; at + kMinMatch <= n;
         ++at) {
      before_ += HasMatch(at);
    }
  }

  // Whether some reference can end at i + 1; asked once for each i from n - 1 down.
  bool At(std::size_t i) {
    if (!sparse_) return true;
    const bool can = before_ > 0;
    // Those for i - 1: i - 18 comes in, i - 2 goes out.
    if (i >= 2) before_ -= HasMatch(i - 2);
    if (i >= lzss::kMaxMatch) before_ += HasMatch(i - lzss::kMaxMatch);
    return can;
  }

 private:
  std::size_t HasMatch(std::size_t at) const {
    return at < n_ && matches_[at].length >= kMinMatch ? 1 : 0;
  }

  const Match* matches_;
  std::size_t n_;
  bool sparse_ = false;
  // Positions with a match among the 16 whose references could end at the place asked next.
  std::size_t before_ = 0;
};

}  // namespace

//
// The references at i end anywhere in [i + 3, i + length], at most 16 places: the cheapest of
// them is the cheaper of two overlapping spans of a power of two, kept for every place as it is
// passed, so no step branches on the costs and the states go side by side.
template <class Shape>
void Parse(const Match* matches, std::size_t n, const std::array<Cost, Shape::kStates>& atEnd,
           Cost beyond, Split<Shape>& split) {
  constexpr std::size_t kStates = Shape::kStates;
  // A cost and the place it is from, the least key the cheapest. One state keeps the whole place,
  // so that among equal costs the farthest place wins: the cheapest split of a stretch that goes
  // on is the one that lets the next stretch start best. Several states keep its low 8 bits,
  // which tell the places of one window apart, in half the room, and let ties fall as they may.
  using Key = std::conditional_t<kStates == 1, std::uint64_t, std::uint32_t>;
  constexpr int kPlaceBits = kStates == 1 ? 32 : 8;
  constexpr Key kPlaces = (Key{1} << kPlaceBits) - 1;
  static_assert(kUnreachable < (Key{1} << (8 * sizeof(Key) - kPlaceBits)), "a cost fits a key");
  using Keys = std::array<Key, kStates>;
  auto keyOf = [&](Cost cost, std::size_t at) {
    return static_cast<Key>((Key{cost} << kPlaceBits) | (kPlaces - (at & kPlaces)));
  };
  auto takeIn = [](Keys& least, const Keys& other) {
    for (std::size_t state = 0; state < kStates; ++state) {
      least[state] = std::min(least[state], other[state]);
    }
  };
  // spans[level][at % kRing]: per state the least key of the 2^level places from at on.
  constexpr std::size_t kLevels = 4;
  static_assert(std::size_t{2} << (kLevels - 1) >= lzss::kMaxMatch - lzss::kMinMatch + 1,
                "two spans of the top level cover every range of ends");
  std::array<std::array<Keys, kRing>, kLevels> spans{};
  // A place's costs are entered as each state's cost after a reference to there, and the costs
  // after a literal to there are kept for the next place: every step after that goes state by
  // state, side by side.
  auto enter = [&](std::size_t at, const std::array<Cost, kStates>& costs) {
    Keys least;
    for (std::size_t state = 0; state < kStates; ++state) {
      least[state] = keyOf(costs[Shape::After(state, true)], at);
    }
    spans[0][at % kRing] = least;
    for (std::size_t level = 1; level < kLevels; ++level) {
      takeIn(least, spans[level - 1][(at + (std::size_t{1} << (level - 1))) % kRing]);
      spans[level][at % kRing] = least;
    }
  };
  // The level whose two spans cover a range of `count` places exactly.
  static constexpr std::array<std::uint8_t, 17> kLevelOf = {0, 0, 1, 1, 2, 2, 2, 2, 3,
                                                            3, 3, 3, 3, 3, 3, 3, 3};
  // Past n every place costs `beyond`, so a span's least is its farthest place.
  for (std::size_t at = n + 1; at <= n + lzss::kMaxMatch; ++at) {
    for (std::size_t level = 0; level < kLevels; ++level) {
      spans[level][at % kRing].fill(keyOf(beyond, at + (std::size_t{1} << level) - 1));
    }
  }
  ReferenceEnds ends(matches, n);
  std::array<Cost, kStates> next = atEnd;
  split.steps.resize(n);
  for (std::size_t i = n; i-- > 0;) {
    if (ends.At(i)) enter(i + 1, next);
    std::array<Cost, kStates> literal{};
    for (std::size_t state = 0; state < kStates; ++state) {
      literal[state] = next[Shape::After(state, false)] + kLiteralCost;
    }
    const std::size_t length = matches[i].length;
    std::array<std::uint8_t, kStates>& step = split.steps[i];
    if (length < kMinMatch) {
      for (std::size_t state = 0; state < kStates; ++state) {
        next[state] = std::min(literal[state], kUnreachable);
      }
      step.fill(1);
      continue;
    }
    // The two spans that cover the ends [i + 3, i + length] exactly, and their least.
    const std::size_t level = kLevelOf[length - kMinMatch + 1];
    Keys cheapest = spans[level][(i + kMinMatch) % kRing];
    takeIn(cheapest, spans[level][(i + length + 1 - (std::size_t{1} << level)) % kRing]);
    const auto from = static_cast<Key>(i);
    Keys chosen{};
    for (std::size_t state = 0; state < kStates; ++state) {
      const Key key = cheapest[state];
      const Key reference = (key >> kPlaceBits) + kReferenceCost;
      // The one place of [i + 3, i + 18] with these low bits.
      const Key reach = (kPlaces - (key & kPlaces) - from) & kPlaces;
      const bool copies = reference < literal[state];
      const Key cost = copies ? reference : literal[state];
      next[state] = static_cast<Cost>(cost < kUnreachable ? cost : kUnreachable);
      chosen[state] = copies ? reach : 1;
    }
    for (std::size_t state = 0; state < kStates; ++state) {
      step[state] = static_cast<std::uint8_t>(chosen[state]);
    }
  }
  split.cost = next;
}

// The split into whole groups, as Parse makes it for any shape, with the eight residues four at a
// time in the vectors that GCC and Clang offer (as scalars where the target has none): the steps
// are the same, and this is the split that the last stretch of every input goes through. A
// reference and a literal both take a residue to the one before, so each place's costs are
// turned once, as they are entered. It stays a form of its own, not Parse's eight states one by
// one: where this split covers the whole last stretch, as for runs of zeros, that costs the
// packer a tenth more CPU. It is inlined into each instruction set's form below.
namespace {

inline __attribute__((always_inline)) void SplitWholeGroups(const Match* matches, std::size_t n,
                                                            const std::array<Cost, kGroup>& atEnd,
                                                            Cost beyond,
                                                            Split<WholeGroups>& split) {
  static_assert(kGroup == 8, "two halves of four residues");
  // A cost in the high bits and the low 8 bits of the place it is from, inverted, as Parse keeps
  // them for several states; the keys stay below 2^31, so signed lanes compare them.
  using Lanes = std::int32_t __attribute__((vector_size(16)));
  struct Keys {
    Lanes low;
    Lanes high;
  };
  // Costs are not held at the unreachable mark: one that starts there stays at or above it, and
  // with a stretch's tokens on top its key still fits a lane.
  static_assert((std::int64_t{kUnreachable} + std::int64_t{kMaxStretch + 1} * kReferenceCost) << 8 <
                    std::int64_t{1} << 31,
                "a key fits a lane");
  static_assert(kMaxStretch * kReferenceCost < kUnreachable, "a stretch's costs stay reachable");
  auto least = [](Lanes& into, const Lanes& a, const Lanes& b) {
    const Lanes less = a < b;
    into = (a & less) | (b & ~less);
  };
  auto takeIn = [&](Keys& into, const Keys& other) {
    least(into.low, into.low, other.low);
    least(into.high, into.high, other.high);
  };
  // Residue r takes the cost of residue r - 1 (modulo 8).
  auto turned = [](Keys& into, const Keys& from) {
    const Lanes low = from.low;
    const Lanes high = from.high;
    into.low = Lanes{high[3], low[0], low[1], low[2]};
    into.high = Lanes{low[3], high[0], high[1], high[2]};
  };
  auto splat = [](Lanes& into, std::int32_t value) { into = Lanes{value, value, value, value}; };
  auto place = [](std::size_t at) { return static_cast<std::int32_t>(0xFF - (at & 0xFF)); };
  constexpr std::size_t kLevels = 4;
  std::array<std::array<Keys, kRing>, kLevels> spans{};
  for (std::size_t at = n + 1; at <= n + lzss::kMaxMatch; ++at) {
    for (std::size_t level = 0; level < kLevels; ++level) {
      Keys& keys = spans[level][at % kRing];
      splat(keys.low,
            static_cast<std::int32_t>(beyond << 8) | place(at + (std::size_t{1} << level) - 1));
      keys.high = keys.low;
    }
  }
  static constexpr std::array<std::uint8_t, 17> kLevelOf = {0, 0, 1, 1, 2, 2, 2, 2, 3,
                                                            3, 3, 3, 3, 3, 3, 3, 3};
  Keys next{};
  for (std::size_t state = 0; state < 4; ++state) {
    next.low[state] = static_cast<std::int32_t>(atEnd[state]);
    next.high[state] = static_cast<std::int32_t>(atEnd[state + 4]);
  }
  ReferenceEnds ends(matches, n);
  split.steps.resize(n);
  for (std::size_t i = n; i-- > 0;) {
    // The costs from i + 1 on, turned: as the ends of references and after a literal.
    Keys after{};
    turned(after, next);
    if (ends.At(i)) {
      Lanes at;
      splat(at, place(i + 1));
      Keys keys{(after.low << 8) | at, (after.high << 8) | at};
      spans[0][(i + 1) % kRing] = keys;
      for (std::size_t level = 1; level < kLevels; ++level) {
        takeIn(keys, spans[level - 1][(i + 1 + (std::size_t{1} << (level - 1))) % kRing]);
        spans[level][(i + 1) % kRing] = keys;
      }
    }
    Keys literal{after.low + static_cast<std::int32_t>(kLiteralCost),
                 after.high + static_cast<std::int32_t>(kLiteralCost)};
    const std::size_t length = matches[i].length;
    std::array<std::uint8_t, kGroup>& step = split.steps[i];
    if (length < kMinMatch) {
      next = literal;
      step.fill(1);
      continue;
    }
    const std::size_t level = kLevelOf[length - kMinMatch + 1];
    Keys cheapest = spans[level][(i + kMinMatch) % kRing];
    takeIn(cheapest, spans[level][(i + length + 1 - (std::size_t{1} << level)) % kRing]);
    Lanes from;
    splat(from, static_cast<std::int32_t>(i & 0xFF));
    Keys chosen{};
    auto decide = [&](Lanes& cost, Lanes& reach, const Lanes& key, const Lanes& byLiteral) {
      const Lanes reference = (key >> 8) + static_cast<std::int32_t>(kReferenceCost);
      // The one place of [i + 3, i + 18] with these low bits.
      const Lanes end = ((0xFF - (key & 0xFF)) - from) & 0xFF;
      const Lanes copies = reference < byLiteral;
      cost = (reference & copies) | (byLiteral & ~copies);
      reach = (end & copies) | (1 & ~copies);
    };
    decide(next.low, chosen.low, cheapest.low, literal.low);
    decide(next.high, chosen.high, cheapest.high, literal.high);
    using StepBytes = std::uint8_t __attribute__((vector_size(4)));
    const StepBytes low = __builtin_convertvector(chosen.low, StepBytes);
    const StepBytes high = __builtin_convertvector(chosen.high, StepBytes);
    std::memcpy(step.data(), &low, sizeof low);
    std::memcpy(step.data() + 4, &high, sizeof high);
  }
  for (std::size_t state = 0; state < 4; ++state) {
    split.cost[state] = std::min(static_cast<Cost>(next.low[state]), kUnreachable);
    split.cost[state + 4] = std::min(static_cast<Cost>(next.high[state]), kUnreachable);
  }
}

// On x86 processors from 2013 on the same lanes take fewer instructions (a signed minimum and a
// blend in one each, and no moves between the halves' registers): a quarter of the split's time,
// which for a short input is a tenth of the packer's.
#if defined(__x86_64__) || defined(__i386__)
#define QUORLEX_WIDE_LANES 1
__attribute__((target("avx2"))) void SplitWholeGroupsWide(const Match* matches, std::size_t n,
                                                          const std::array<Cost, kGroup>& atEnd,
                                                          Cost beyond, Split<WholeGroups>& split) {
  SplitWholeGroups(matches, n, atEnd, beyond, split);
}
#endif

}  // namespace

template <>
void Parse<WholeGroups>(const Match* matches, std::size_t n, const std::array<Cost, kGroup>& atEnd,
                        Cost beyond, Split<WholeGroups>& split) {
#if defined(QUORLEX_WIDE_LANES)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    SplitWholeGroupsWide(matches, n, atEnd, beyond, split);
    return;
  }
#endif
  SplitWholeGroups(matches, n, atEnd, beyond, split);
}

template void Parse<AnyCount>(const Match*, std::size_t, const std::array<Cost, AnyCount::kStates>&,
                              Cost, Split<AnyCount>&);
template void Parse<CutGroup>(const Match*, std::size_t, const std::array<Cost, CutGroup::kStates>&,
                              Cost, Split<CutGroup>&);

}  // namespace pack
