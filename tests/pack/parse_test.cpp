// The parse on candidate copies made for the test: it takes the matches as it is given them,
// without the bytes they copy, so a set of them can be made where only the exact cost of a token
// tells the cheapest split from another.

#include "pack/Parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/MatchFinder.h"

namespace {

constexpr std::uint64_t kNone = ~std::uint64_t{0} >> 1;

// Per start state (the tokens still to come, modulo 8), the fewest bits of a split of a stretch
// with the given longest copy at each position (0 for none; a copy of 3 up to that many bytes
// may start there) into whole groups, each literal costing 9 bits and each reference
// referenceBits; and the bits at 9 and 17 of the split so chosen, the cheaper at those among
// equals. Written from the format's rules with plain numbers, apart from the parse.
struct Cheapest {
  std::array<std::uint64_t, 8> bits;
  std::array<std::uint64_t, 8> exactBits;
};

Cheapest CheapestWholeGroups(const std::vector<std::size_t>& longest, std::uint64_t referenceBits) {
  const std::size_t n = longest.size();
  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  std::vector<std::array<Pair, 8>> best(n + 1);
  for (auto& row : best) row.fill({kNone, kNone});
  best[n][0] = {0, 0};
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t state = 0; state < 8; ++state) {
      const std::size_t after = (state + 7) % 8;
      Pair least{kNone, kNone};
      const auto take = [&](std::size_t to, std::uint64_t bits, std::uint64_t exactBits) {
        const Pair from = best[to][after];
        if (from.first != kNone)
          least = std::min(least, {from.first + bits, from.second + exactBits});
      };
      take(i + 1, 9, 9);
      for (std::size_t length = 3; length <= longest[i] && i + length <= n; ++length) {
        take(i + length, referenceBits, 17);
      }
      best[i][state] = least;
    }
  }
  Cheapest cheapest{};
  for (std::size_t state = 0; state < 8; ++state) {
    cheapest.bits[state] = best[0][state].first;
    cheapest.exactBits[state] = best[0][state].second;
  }
  return cheapest;
}

// The bits at 9 and 17 of the split that the parse chose from start state `state`, each step
// checked against the copies offered; kNone when a step is not a token the stretch allows or the
// split does not end in whole groups.
std::uint64_t ExactBitsOf(const pack::Split<pack::WholeGroups>& split,
                          const std::vector<std::size_t>& longest, std::size_t state) {
  std::uint64_t bits = 0;
  std::size_t i = 0;
  while (i < longest.size()) {
    const std::size_t step = split.steps[i][state];
    if (step != 1 && (step < 3 || step > longest[i] || i + step > longest.size())) return kNone;
    bits += step == 1 ? 9 : 17;
    i += step;
    state = pack::WholeGroups::After(state, step > 1);
  }
  return state == 0 ? bits : kNone;
}

TEST(ParseTest, AReferenceCostsItsSeventeenBitsWhenTheSplitsTradeTenOfThemForEighteenLiterals) {
  // Found by a search over copies of 3 to 7 bytes: from state 0 the cheapest split into whole
  // groups is 13 references and 19 literals, 32 tokens and 392 bits; counting a reference as 16
  // bits, 23 references and a literal (24 tokens: ten references more, eighteen literals fewer)
  // look 2 bits cheaper, and cost 8 bits more.
  const std::vector<std::size_t> longest = {
      0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 6, 3, 0, 0, 6, 0, 0, 0, 0, 3, 0,
      0, 3, 0, 4, 3, 0, 0, 3, 0, 6, 3, 0, 0, 3, 0, 0, 6, 0, 0, 0, 0, 0, 3, 0, 6, 3,
      0, 0, 3, 0, 0, 5, 0, 0, 0, 0, 3, 0, 7, 3, 0, 0, 5, 0, 0, 0, 3, 0, 0, 3, 0, 0};
  const Cheapest exact = CheapestWholeGroups(longest, 17);
  const Cheapest sixteen = CheapestWholeGroups(longest, 16);
  // The copies tell the two costs apart.
  ASSERT_GT(sixteen.exactBits[0], exact.bits[0]);

  std::vector<pack::Match> matches(longest.size());
  for (std::size_t i = 0; i < longest.size(); ++i) {
    matches[i].distance = 1;
    matches[i].length = static_cast<std::uint16_t>(longest[i]);
  }
  std::array<pack::Cost, pack::kGroup> atEnd{};
  atEnd.fill(pack::kUnreachable);
  atEnd[0] = 0;
  pack::Split<pack::WholeGroups> split;
  pack::Parse<pack::WholeGroups>(matches.data(), matches.size(), atEnd, pack::kUnreachable, split);
  for (std::size_t state = 0; state < 8; ++state) {
    SCOPED_TRACE("start state " + std::to_string(state));
    ASSERT_NE(exact.bits[state], kNone);
    EXPECT_EQ(split.cost[state], exact.bits[state]);
    EXPECT_EQ(ExactBitsOf(split, longest, state), exact.bits[state]);
  }
}

}  // namespace
