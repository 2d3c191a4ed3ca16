#include <gtest/gtest.h>

#include "PackTestSupport.h"
#include "pack/MatchFinder.h"

namespace {

using pack::FindMatches;
using pack::kAllCandidates;
using pack::kDefaultChainSteps;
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
    const auto table = FindMatches(Periodic(distance, distance + 18), kDefaultChainSteps);
    EXPECT_EQ(table.matches[distance].length, 18);
    EXPECT_EQ(table.matches[distance].distance, distance);
  }
}

TEST(MatchFinderTest, ARepeatOneByteBeyondTheWindowIsOutOfReach) {
  const auto table = FindMatches(Periodic(4097, 4097 + 18), kAllCandidates);
  EXPECT_EQ(table.matches[4097].length, 0);
}

TEST(MatchFinderTest, NeverWrittenCellsMatchAsZeros) {
  // At the start the whole window is zeros; a copy stops at the first non-zero byte.
  const auto start = FindMatches({0, 0, 0, 0, 5, 6, 7}, kDefaultChainSteps);
  EXPECT_EQ(start.matches[0].length, 4);
  EXPECT_EQ(start.matches[1].length, 3);
  // A copy may start in the last zero cell and run on into the input.
  const auto across = FindMatches({7, 8, 0, 7, 8, 9}, kDefaultChainSteps);
  EXPECT_EQ(across.matches[2].length, 3);
  EXPECT_EQ(across.matches[2].distance, 3);

  // After 4090 non-zero bytes only the 6 cells just ahead of the write position are still zero,
  // and the copy that reads them goes on into the first input byte.
  Bytes input = packtest::NoRepeats(4090);
  input.resize(4090 + 18, 0);
  const auto late = FindMatches(input, kAllCandidates);
  EXPECT_EQ(late.matches[4090].length, 6);
  EXPECT_EQ(late.matches[4090].distance, 4096);
  // One zero later the run copies itself from one byte back.
  EXPECT_EQ(late.matches[4091].length, 17);
  EXPECT_EQ(late.matches[4091].distance, 1);

  // Once every cell has been written, zeros are only where the input put them.
  Bytes full = packtest::NoRepeats(4096);
  full.resize(4096 + 3, 0);
  EXPECT_EQ(FindMatches(full, kAllCandidates).matches[4096].length, 0);
}

TEST(MatchFinderTest, LengthsStopAtTheEndOfTheInput) {
  const Bytes input = {'x', 'y', 'z', 'x', 'y', 'z'};
  const auto table = FindMatches(input, kDefaultChainSteps);
  EXPECT_EQ(table.matches[3].length, 3);
  EXPECT_EQ(table.matches[3].distance, 3);
  EXPECT_EQ(table.matches[4].length, 0);
  EXPECT_EQ(table.matches[5].length, 0);
  EXPECT_EQ(table.matches[0].length, 0);
  EXPECT_FALSE(table.bounded);
}

TEST(MatchFinderTest, ABoundedSearchStopsAtItsStepsAndSaysSo) {
  const std::size_t decoys = 40;
  const Bytes input = packtest::DecoyedRepeat(decoys);
  const std::size_t repeatAt = input.size() - 18;

  const auto cut = FindMatches(input, decoys);
  EXPECT_TRUE(cut.bounded);
  EXPECT_EQ(cut.matches[repeatAt].length, 4);

  for (std::size_t steps : {decoys + 1, kAllCandidates}) {
    SCOPED_TRACE(steps);
    const auto full = FindMatches(input, steps);
    EXPECT_EQ(full.matches[repeatAt].length, 18);
    EXPECT_EQ(full.matches[repeatAt].distance, repeatAt);
  }
  EXPECT_FALSE(FindMatches(input, kAllCandidates).bounded);
}

}  // namespace
