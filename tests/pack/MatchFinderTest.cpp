#include <gtest/gtest.h>

#include "PackTestSupport.h"
#include "pack/MatchFinder.h"

namespace {

using pack::FindMatches;
using pack::Search;
using packtest::Bytes;

// Random bytes repeating with the given period: at index `period` the whole rest repeats from
// exactly that far back, including copies that overlap the bytes they produce.
Bytes Periodic(std::size_t period, std::size_t n) {
  const Bytes unit = packtest::Random(period, static_cast<std::uint32_t>(period));
  Bytes out(n);
  for (std::size_t k = 0; k < n; ++k) out[k] = unit[k % period];
  return out;
}

TEST(MatchFinderTest, FindsARepeatAtAnyDistanceInTheWindow) {
  for (std::size_t distance : {1u, 2u, 17u, 18u, 1000u, 4000u, 4095u, 4096u}) {
    SCOPED_TRACE("distance " + std::to_string(distance));
    const auto table = FindMatches(Periodic(distance, distance + 18), Search::kBounded);
    EXPECT_EQ(table.matches[distance].length, 18);
    EXPECT_EQ(table.matches[distance].distance, distance);
  }
}

TEST(MatchFinderTest, ARepeatOneByteBeyondTheWindowIsOutOfReach) {
  const auto table = FindMatches(Periodic(4097, 4097 + 18), Search::kExhaustive);
  EXPECT_EQ(table.matches[4097].length, 0);
}

TEST(MatchFinderTest, NeverWrittenCellsMatchAsZeros) {
  // At the start the whole window is zeros; a copy stops at the first non-zero byte.
  const auto start = FindMatches({0, 0, 0, 0, 5, 6, 7}, Search::kBounded);
  EXPECT_EQ(start.matches[0].length, 4);
  EXPECT_EQ(start.matches[1].length, 3);

  // After 4090 non-zero bytes only the 6 cells just ahead of the write position are still zero,
  // and the copy that reads them goes on into the first input byte.
  Bytes input = packtest::NoRepeats(4090);
  input.resize(4090 + 18, 0);
  const auto late = FindMatches(input, Search::kExhaustive);
  EXPECT_EQ(late.matches[4090].length, 6);
  EXPECT_EQ(late.matches[4090].distance, 4096);
  // One zero later the run copies itself from one byte back.
  EXPECT_EQ(late.matches[4091].length, 17);
  EXPECT_EQ(late.matches[4091].distance, 1);

  // Once every cell has been written, zeros are only where the input put them.
  Bytes full = packtest::NoRepeats(4096);
  full.resize(4096 + 3, 0);
  EXPECT_EQ(FindMatches(full, Search::kExhaustive).matches[4096].length, 0);
}

TEST(MatchFinderTest, LengthsStopAtTheEndOfTheInput) {
  const Bytes input = {'x', 'y', 'z', 'x', 'y', 'z'};
  const auto table = FindMatches(input, Search::kBounded);
  EXPECT_EQ(table.matches[3].length, 3);
  EXPECT_EQ(table.matches[3].distance, 3);
  EXPECT_EQ(table.matches[4].length, 0);
  EXPECT_EQ(table.matches[5].length, 0);
  EXPECT_EQ(table.matches[0].length, 0);
  EXPECT_FALSE(table.bounded);
}

TEST(MatchFinderTest, OnlyAnExhaustiveSearchGetsPastManyDecoys) {
  const Bytes input = packtest::DecoyedRepeat(pack::kBoundedChainSteps + 1);
  ASSERT_LE(input.size() - 19, 4096u) << "the repeat must stay within the window";
  const std::size_t repeatAt = input.size() - 19;

  const auto bounded = FindMatches(input, Search::kBounded);
  EXPECT_TRUE(bounded.bounded);
  EXPECT_EQ(bounded.matches[repeatAt].length, 3);

  const auto exhaustive = FindMatches(input, Search::kExhaustive);
  EXPECT_FALSE(exhaustive.bounded);
  EXPECT_EQ(exhaustive.matches[repeatAt].length, 18);
  EXPECT_EQ(exhaustive.matches[repeatAt].distance, repeatAt);
  // Everywhere else the decoys allow 3 bytes at most.
  for (std::size_t i = 0; i < repeatAt; ++i) ASSERT_LE(exhaustive.matches[i].length, 3) << i;
}

}  // namespace
