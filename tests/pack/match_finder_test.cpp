#include <gtest/gtest.h>

#include "PackTestSupport.h"
#include "pack/MatchFinder.h"

namespace {

using pack::FindMatches;
using pack::kAllCandidates;
using pack::kDefaultChainSteps;
using packtest::ByteVector;

// Random bytes repeating with the given period: at index `period` the whole rest repeats from
// exactly that far back, including copies that overlap the bytes they produce.
ByteVector Periodic(std::size_t period, std::size_t n) {
  const ByteVector unit = packtest::Random(period, static_cast<std::uint32_t>(period));
  ByteVector out(n);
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
  ByteVector input = packtest::NoRepeats(4090);
  input.resize(4090 + 18, 0);
  const auto late = FindMatches(input, kAllCandidates);
  EXPECT_EQ(late.matches[4090].length, 6);
  EXPECT_EQ(late.matches[4090].distance, 4096);
  // One zero later the run copies itself from one byte back.
  EXPECT_EQ(late.matches[4091].length, 17);
  EXPECT_EQ(late.matches[4091].distance, 1);

  // Once every cell has been written, zeros are only where the input put them.
  ByteVector full = packtest::NoRepeats(4096);
  full.resize(4096 + 3, 0);
  EXPECT_EQ(FindMatches(full, kAllCandidates).matches[4096].length, 0);
}

TEST(MatchFinderTest, LengthsStopAtTheEndOfTheInput) {
  const ByteVector input = {'x', 'y', 'z', 'x', 'y', 'z'};
  const auto table = FindMatches(input, kDefaultChainSteps);
  EXPECT_EQ(table.matches[3].length, 3);
  EXPECT_EQ(table.matches[3].distance, 3);
  EXPECT_EQ(table.matches[4].length, 0);
  EXPECT_EQ(table.matches[5].length, 0);
  EXPECT_EQ(table.matches[0].length, 0);
  EXPECT_FALSE(table.bounded);
}

// An 18-byte block, then near copies of it: each of one kind has all but its last byte, each of
// the other all but its first, and then the block again. Every piece of the block recurs in
// `each` copies or more, so the only full copy lies behind all of them.
ByteVector BlockBehindNearCopies(std::size_t each) {
  ByteVector block;
  for (std::uint8_t b = 1; b <= 18; ++b) block.push_back(b);
  ByteVector out = block;
  for (std::size_t k = 0; k < each; ++k) {
    out.insert(out.end(), block.begin(), block.end() - 1);
    out.push_back(static_cast<std::uint8_t>(100 + k));
    out.push_back(static_cast<std::uint8_t>(160 + k));
    out.insert(out.end(), block.begin() + 1, block.end());
  }
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

TEST(MatchFinderTest, ABoundedSearchStopsAtItsStepsAndSaysSo) {
  const std::size_t each = 20;
  const ByteVector input = BlockBehindNearCopies(each);
  const std::size_t repeatAt = input.size() - 18;

  const auto cut = FindMatches(input, each / 2);
  EXPECT_TRUE(cut.bounded);
  EXPECT_EQ(cut.matches[repeatAt].length, 17);

  for (std::size_t steps : {4 * each, kAllCandidates}) {
    SCOPED_TRACE(steps);
    const auto full = FindMatches(input, steps);
    EXPECT_EQ(full.matches[repeatAt].length, 18);
    EXPECT_EQ(full.matches[repeatAt].distance, repeatAt);
    EXPECT_FALSE(full.bounded);
  }
}

TEST(MatchFinderTest, EveryPositionFindsItsLongestMatchAndTheCopyHoldsIt) {
  struct Case {
    const char* name;
    ByteVector input;
  };
  ByteVector runs;
  for (std::size_t k = 0; runs.size() < 6000; ++k) {
    runs.insert(runs.end(), 1 + (k * 7) % 40, static_cast<std::uint8_t>(k % 5));
  }
  // 32-byte records: a counter, a code, a few bytes of noise, zeros.
  ByteVector records;
  for (std::uint32_t k = 0; records.size() < 8000; ++k) {
    const ByteVector noise = packtest::Random(k % 9, k);
    records.insert(records.end(), {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                   0, 0, static_cast<std::uint8_t>(1 + k % 3), 0});
    records.insert(records.end(), noise.begin(), noise.end());
    records.resize(records.size() + 26 - noise.size(), 0);
  }
  // Few byte values, so that every short piece recurs dozens of times in the window: past the first
  // 64 Ki positions the finder walks its 6- and 12-byte chains too.
  auto fewValues = [](std::uint8_t values, std::uint32_t seed) {
    ByteVector bytes = packtest::Random(100000, seed);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>('a' + byte % values);
    return bytes;
  };
  ByteVector zerosThenText(300, 0);
  const ByteVector text = packtest::Text(5000, 3);
  zerosThenText.insert(zerosThenText.end(), text.begin(), text.end());
  const Case cases[] = {
      {"text", packtest::Text(6000, 1)},
      {"random", packtest::Random(6000, 2)},
      {"runs", runs},
      {"zeros, then text", zerosThenText},
      {"drifting passages", packtest::DriftingPassages(2500, 3, 4)},
      {"near copies", BlockBehindNearCopies(30)},
      {"records", records},
      {"2 byte values", fewValues(2, 5)},
      {"3 byte values", fewValues(3, 6)},
      {"4 byte values", fewValues(4, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::size_t> longest = packtest::LongestReferences(c.input);
    const auto table = FindMatches(c.input, kDefaultChainSteps);
    EXPECT_FALSE(table.bounded);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < c.input.size(); ++i) {
      const pack::Match match = table.matches[i];
      if (match.length != longest[i]) ++wrong;
      // Bytes before the input read as the window's zeros.
      for (std::size_t k = 0; k < match.length; ++k) {
        const std::size_t at = i + k;
        const std::uint8_t source = at >= match.distance ? c.input[at - match.distance] : 0;
        ASSERT_EQ(source, c.input[at]) << "copy at " << i << " from " << match.distance;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
