#include "pack/Packer.h"

#include <gtest/gtest.h>

#include "PackTestSupport.h"

namespace {

using pack::Outcome;
using pack::Pack;
using packtest::ByteVector;

ByteVector Repeat(std::size_t n, std::uint8_t byte) { return ByteVector(n, byte); }

ByteVector Periodic(const std::string& unit, std::size_t n) {
  ByteVector out(n);
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<std::uint8_t>(unit[k % unit.size()]);
  return out;
}

ByteVector Concat(ByteVector a, const ByteVector& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Packs input, which must be packable, and checks the file decodes back to it, with "### EOF"
// at the end of the trace exactly when the last group is cut.
void ExpectRoundTrip(const ByteVector& input) {
  const auto packed = Pack(input);
  ASSERT_TRUE(packed.Ok()) << packed.Message();
  ASSERT_GE(packed.bytes.size(), 4u);
  const auto decoded = packtest::DecodeAsTheTool(packed.bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->endsInEof, packed.outcome == Outcome::kCut);
  EXPECT_TRUE(decoded->bytes == input)
      << "decoded " << decoded->bytes.size() << " of " << input.size() << " bytes, packed "
      << packtest::Hex(packed.bytes);
}

enum class Size { kSmallest, kAny };

// Packs input in whole groups when some arrangement of them exists, else with a cut last group
// when one exists, into the smallest file of that shape if asked, and reports it unpackable
// otherwise. Only inputs short enough to be arranged in one piece are packed smallest; longer
// ones keep the cheapest split of their start as it is.
void ExpectPackedIffArrangeable(const ByteVector& input, Size size) {
  const auto packed = Pack(input);
  const auto whole = packtest::SmallestPackedSize(input);
  const auto cut = packtest::SmallestCutSize(input);
  const Outcome expected = whole ? Outcome::kWhole : cut ? Outcome::kCut : Outcome::kUnspellable;
  ASSERT_EQ(packed.outcome, expected) << packed.Message();
  if (packed.Ok()) {
    ExpectRoundTrip(input);
    if (size == Size::kSmallest) {
      EXPECT_EQ(packed.bytes.size(), whole ? *whole : *cut);
    }
  } else {
    EXPECT_TRUE(packed.bytes.empty());
  }
}

struct Content {
  const char* name;
  ByteVector (*make)(std::size_t n);
};

const Content kContents[] = {
    {"zeros", [](std::size_t n) { return Repeat(n, 0); }},
    {"one byte", [](std::size_t n) { return Repeat(n, 'a'); }},
    {"period 3", [](std::size_t n) { return Periodic("abc", n); }},
    {"text", [](std::size_t n) { return packtest::Text(n, 7); }},
    {"3-byte repeats", [](std::size_t n) { return Periodic("abc1abc2abc3abc4abc5abc6abc7", n); }},
    {"random", [](std::size_t n) { return packtest::Random(n, 11); }},
    {"no repeats", [](std::size_t n) { return packtest::NoRepeats(n); }},
    {"zeros then no repeats",
     [](std::size_t n) { return Concat(Repeat(n / 3, 0), packtest::NoRepeats(n - n / 3)); }},
    {"no repeats then a run",
     [](std::size_t n) { return Concat(packtest::NoRepeats(n - n / 3), Repeat(n / 3, 'r')); }},
};

TEST(PackerTest, ShortInputsPackSmallestExactlyWhenSomeArrangementExists) {
  for (const Content& content : kContents) {
    for (std::size_t n = 0; n <= 40; ++n) {
      SCOPED_TRACE(std::string(content.name) + ", " + std::to_string(n) + " bytes");
      ExpectPackedIffArrangeable(content.make(n), Size::kSmallest);
    }
  }
}

TEST(PackerTest, UnpackableLengthsAndContents) {
  struct Case {
    const char* name;
    ByteVector input;
    Outcome outcome;
  };
  const Case cases[] = {
      {"empty: no groups decode to nothing", {}, Outcome::kWhole},
      {"1 byte", Repeat(1, 'a'), Outcome::kUnspellable},
      {"6 zeros: a cut group needs 7 bytes of tokens", Repeat(6, 0), Outcome::kUnspellable},
      {"7 bytes without repeats: 7 literals, then the cut", packtest::NoRepeats(7), Outcome::kCut},
      {"8 bytes of anything: 8 literals", packtest::NoRepeats(8), Outcome::kWhole},
      {"9 zeros: 6 literals and a 3-byte reference, cut", Repeat(9, 0), Outcome::kCut},
      {"random 9 bytes: 8 literals leave 1 byte over", packtest::Random(9, 4),
       Outcome::kUnspellable},
      {"10 zeros: 7 literals and a 3-byte reference", Repeat(10, 0), Outcome::kWhole},
      {"10 bytes without repeats", packtest::NoRepeats(10), Outcome::kUnspellable},
      {"random 15 bytes: 8 literals, then 7 and the cut", packtest::Random(15, 4), Outcome::kCut},
      {"16 bytes without repeats", packtest::NoRepeats(16), Outcome::kWhole},
      {"17 bytes without repeats", packtest::NoRepeats(17), Outcome::kUnspellable},
      {"17 zeros", Repeat(17, 0), Outcome::kWhole},
      {"50001 bytes without repeats", packtest::NoRepeats(50001), Outcome::kUnspellable},
      {"50007 bytes without repeats", packtest::NoRepeats(50007), Outcome::kCut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto packed = Pack(c.input);
    EXPECT_EQ(packed.outcome, c.outcome) << packed.Message();
    if (packed.Ok()) {
      ExpectRoundTrip(c.input);
    } else {
      EXPECT_TRUE(packed.bytes.empty());
      EXPECT_NE(packed.Message().find("append bytes"), std::string::npos) << packed.Message();
      EXPECT_EQ(
          packed.Message().rfind("cannot pack " + std::to_string(c.input.size()) + " bytes: ", 0),
          0u)
          << packed.Message();
      EXPECT_EQ(packed.Message().find('\n'), std::string::npos);
    }
  }
}

TEST(PackerTest, HeaderHoldsTheLengthLittleEndian) {
  EXPECT_EQ(Pack({}).bytes, (ByteVector{0, 0, 0, 0}));
  const auto packed = Pack(packtest::Text(0x010203, 3));
  ASSERT_TRUE(packed.Ok()) << packed.Message();
  EXPECT_EQ(ByteVector(packed.bytes.begin(), packed.bytes.begin() + 4),
            (ByteVector{0x03, 0x02, 0x01, 0x00}));
}

TEST(PackerTest, RoundTripsAroundTheWindowsWrapPoints) {
  // 4078 bytes fill the window up to its end, 4096 wrap the write position once more to its start.
  const std::size_t sizes[] = {4077, 4078, 4079, 4095, 4096, 4097, 4113, 4114, 4115, 8191, 8193};
  for (std::size_t n : sizes) {
    SCOPED_TRACE(std::to_string(n) + " bytes");
    ExpectRoundTrip(packtest::Text(n, 5));
    ExpectRoundTrip(Repeat(n, 0));
    // A period of exactly the window size: every repeat is a copy from the cell being replaced.
    const ByteVector unit = packtest::Random(4096, 9);
    ByteVector periodic(n);
    for (std::size_t k = 0; k < n; ++k) periodic[k] = unit[k % 4096];
    ExpectPackedIffArrangeable(periodic, Size::kAny);
  }
}

TEST(PackerTest, RoundTripsLargeInputsOfEveryKind) {
  const std::size_t mebibyte = std::size_t{1} << 20;
  ExpectRoundTrip(packtest::Random(mebibyte + 2, 1));
  ExpectRoundTrip(packtest::Text(mebibyte + 3, 2));
  ExpectRoundTrip(Repeat(mebibyte + 5, 0));
}

TEST(PackerTest, ReachesFarBackWhenOnlyAnEarlyRepeatFixesTheTokenCount) {
  // The lengths are 5 modulo 8 and the only repeats are far from the end.
  ExpectRoundTrip(Concat(Repeat(20, 0), packtest::NoRepeats(40009)));
  ExpectRoundTrip(Concat(Concat(packtest::NoRepeats(30000), packtest::Text(200, 4)),
                         packtest::NoRepeats(29805)));
}

TEST(PackerTest, RetriesWithAnExhaustiveSearchBeforeGivingUp) {
  // A first search allowed no chain steps finds no reference at all, and these need one.
  for (const ByteVector& input : {Repeat(10, 0), packtest::Text(1001, 3)}) {
    const auto packed = Pack(input, 0);
    ASSERT_TRUE(packed.Ok()) << packed.Message();
    EXPECT_EQ(packtest::Decode(packed.bytes), input);
  }
  EXPECT_FALSE(Pack(packtest::NoRepeats(17), 0).Ok());
  // Without references 1007 bytes end in a cut group of 7 literals; the exhaustive search finds
  // the whole groups that come first.
  EXPECT_EQ(Pack(packtest::Text(1007, 3), 0).outcome, Outcome::kWhole);
}

TEST(PackerTest, InputsInOneStretchPackToTheSmallestFileOfTheirShape) {
  struct Case {
    const char* name;
    ByteVector input;
  };
  ByteVector records;
  for (std::uint32_t k = 0; records.size() < 12000; ++k) {
    const ByteVector noise = packtest::Random(1 + k % 7, k);
    records.insert(records.end(),
                   {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8), 0, 0, 7, 0});
    records.insert(records.end(), noise.begin(), noise.end());
    records.resize(records.size() + 10 - noise.size(), 0);
  }
  const Case cases[] = {
      {"drifting passages", packtest::DriftingPassages(2000, 8, 5)},
      {"text", packtest::Text(16000, 6)},
      {"records", records},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPackedIffArrangeable(c.input, Size::kSmallest);
  }
}

TEST(PackerTest, LongerInputsPackWithinA2000thOfTheSmallestFile) {
  // Past 16 KiB the token count is set right near the end where that costs little, which
  // near-identical passages allow only at a price; then the whole last stretch is split again.
  // Each of these is 4 or 5 bytes above the smallest when the count is set right in the last
  // 16 KiB alone, 0.13 to 0.17 %.
  const std::pair<std::size_t, std::uint32_t> cases[] = {{2500, 1}, {3500, 2}};
  for (const auto& [passage, seed] : cases) {
    SCOPED_TRACE(std::to_string(passage) + "-byte passages, seed " + std::to_string(seed));
    const ByteVector input = packtest::DriftingPassages(passage, 8, seed);
    const auto packed = Pack(input);
    ASSERT_TRUE(packed.Ok()) << packed.Message();
    ExpectRoundTrip(input);
    const auto smallest = packtest::SmallestPackedSize(input);
    ASSERT_TRUE(smallest.has_value());
    EXPECT_GE(packed.bytes.size(), *smallest);
    // A byte more for rounding the bits up.
    EXPECT_LE(packed.bytes.size(), *smallest + *smallest / 2000 + 1);
  }
}

TEST(PackerTest, RepetitiveInputsCompress) {
  const std::size_t n = std::size_t{1} << 20;
  // 18 zeros per 17-bit reference.
  const auto zeros = Pack(Repeat(n, 0));
  ASSERT_TRUE(zeros.Ok());
  EXPECT_LT(zeros.bytes.size(), n * 17 / (std::size_t{18} * 8) + 64);

  const ByteVector block = packtest::Random(1000, 6);
  ByteVector repeated;
  while (repeated.size() < n) repeated.insert(repeated.end(), block.begin(), block.end());
  const auto blocks = Pack(repeated);
  ASSERT_TRUE(blocks.Ok());
  EXPECT_LT(blocks.bytes.size(), n / 8);

  const auto text = Pack(packtest::Text(n, 8));
  ASSERT_TRUE(text.Ok());
  EXPECT_LT(text.bytes.size(), n / 2);
}

}  // namespace
