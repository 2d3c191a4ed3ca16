// The packer as a stream: inputs far longer than the stretch it holds in memory, read in pieces of
// any size, of unknown length, refused once too long, and fixed up, far back or just before the
// end, when only turning settled references can make the token count come out right.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "pack/IMemorySink.h"
#include "pack/Packer.h"
#include "stream/IException.h"
#include "tests/pack/PackTestSupport.h"
#include "tool/IChunkSource.h"

namespace {

using pack::Outcome;
using packtest::ByteVector;

// Hands out input in reads of varying, seeded sizes, and can fail after a number of bytes.
class PieceSource final : public IChunkSource {
 public:
  explicit PieceSource(const ByteVector& bytes, std::size_t failAfter = ~std::size_t{0})
      : bytes_(bytes), failAfter_(failAfter) {}

  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    if (at_ >= failAfter_) throw IException(__FILE__, __LINE__, "read fails");
    state_ = state_ * 1103515245u + 12345u;
    const std::size_t piece = 1 + (state_ >> 8) % 70000;
    const std::size_t count = std::min({length, piece, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, bytes);
    at_ += count;
    return count;
  }

 private:
  const ByteVector& bytes_;
  std::size_t failAfter_;
  std::size_t at_ = 0;
  std::uint32_t state_ = 1;
};

// Zeros without end, counting what was read.
class EndlessZeros final : public IChunkSource {
 public:
  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    std::fill_n(bytes, length, 0);
    read += length;
    return length;
  }
  std::uint64_t read = 0;
};

// A sink in memory that fails once it would hold more than failAt bytes, as a full disk does.
class VectorSink final : public pack::IMemorySink {
 public:
  explicit VectorSink(std::size_t failAt) : failAt_(failAt) {}
  void Append(const std::uint8_t* bytes, std::size_t length) override {
    if (Bytes().size() + length > failAt_) throw IException(__FILE__, __LINE__, "disk full");
    IMemorySink::Append(bytes, length);
  }

 private:
  std::size_t failAt_;
};

// Packs input through the stream interface, counting the sinks (one per pass) it asked for.
struct Streamed {
  Outcome outcome = Outcome::kUnspellable;
  ByteVector bytes;
  std::size_t passes = 0;
};

Streamed PackStreamed(const ByteVector& input, std::uint64_t expectedSize,
                      std::size_t sinkFailsAt = ~std::size_t{0}) {
  PieceSource source(input);
  Streamed out;
  const pack::Packed<VectorSink> result = pack::PackStream(source, expectedSize, [&] {
    ++out.passes;
    return std::make_unique<VectorSink>(sinkFailsAt);
  });
  out.outcome = result.outcome;
  if (result.file) out.bytes = result.file->Bytes();
  return out;
}

void ExpectDecodes(const Streamed& packed, const ByteVector& input) {
  const auto decoded = packtest::DecodeAsTheTool(packed.bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->endsInEof, packed.outcome == Outcome::kCut);
  EXPECT_TRUE(decoded->bytes == input)
      << "decoded " << decoded->bytes.size() << " of " << input.size() << " bytes";
}

ByteVector NoRepeatsAfterZeros(std::size_t zeros, std::size_t n) {
  ByteVector input(zeros, 0);
  const ByteVector rest = packtest::NoRepeats(n - zeros);
  input.insert(input.end(), rest.begin(), rest.end());
  return input;
}

// Text, then 200003 bytes without repeats to the end: only the latest references of the text can
// fix the count, and the fix-up pass copies the groups before them as they are.
ByteVector TextThenNoRepeats(std::size_t text) {
  ByteVector input = packtest::Text(text, 5);
  const ByteVector tail = packtest::NoRepeats(200003);
  input.insert(input.end(), tail.begin(), tail.end());
  return input;
}

TEST(PackStreamTest, PiecesAndUnknownLengthsPackAsTheWholeInputDoes) {
  const std::size_t mebibyte = std::size_t{1} << 20;
  const ByteVector inputs[] = {packtest::Text(mebibyte + 3, 1),
                               packtest::Random(mebibyte / 2 + 7, 2),
                               ByteVector(2 * mebibyte + 1, 0), packtest::NoRepeats(300007)};
  for (const ByteVector& input : inputs) {
    SCOPED_TRACE(input.size());
    const pack::PackResult whole = pack::Pack(input);
    ASSERT_TRUE(whole.Ok()) << whole.Message();
    for (std::uint64_t size : {std::uint64_t{input.size()}, pack::kUnknownSize}) {
      const Streamed streamed = PackStreamed(input, size);
      EXPECT_EQ(streamed.outcome, whole.outcome);
      EXPECT_TRUE(streamed.bytes == whole.bytes);
      // Whole groups found at once need no fix-up pass.
      if (streamed.outcome == Outcome::kWhole) {
        EXPECT_EQ(streamed.passes, 1u);
      }
      ExpectDecodes(streamed, input);
    }
  }
}

TEST(PackStreamTest, TurnedSettledReferencesFixTheCountOfALongInput) {
  struct Case {
    const char* name;
    ByteVector input;
    Outcome outcome;
  };
  // 20 zeros are two references, then literals only: 600005 tokens, 3 short of whole groups,
  // which only turning the first references can add.
  ByteVector threeByteRepeat = packtest::NoRepeats(600007);
  // One 3-byte repeat near the start: 600005 tokens; as literals 600007, a cut group of 7.
  std::copy_n(threeByteRepeat.begin() + 10, 3, threeByteRepeat.begin() + 20);
  // Text in the middle of bytes without repeats: only its references fix the count, so the
  // fix-up pass copies the groups before them as they are and regroups those after.
  ByteVector textInTheMiddle = packtest::NoRepeats(300000);
  const ByteVector text = packtest::Text(300, 9);
  const ByteVector after = packtest::NoRepeats(300001);
  textInTheMiddle.insert(textInTheMiddle.end(), text.begin(), text.end());
  textInTheMiddle.insert(textInTheMiddle.end(), after.begin(), after.end());
  const Case cases[] = {
      {"whole groups from the text before the end", TextThenNoRepeats(200000), Outcome::kWhole},
      {"whole groups from zeros at the start", NoRepeatsAfterZeros(20, 600023), Outcome::kWhole},
      {"a cut group from a repeat at the start", threeByteRepeat, Outcome::kCut},
      {"whole groups from text in the middle", textInTheMiddle, Outcome::kWhole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Streamed packed = PackStreamed(c.input, pack::kUnknownSize);
    EXPECT_EQ(packed.outcome, c.outcome);
    // The first pass cannot go back: the fix-up pass makes the file from the first one's.
    EXPECT_EQ(packed.passes, 2u);
    ExpectDecodes(packed, c.input);
    // Within a thousandth of the smallest file of its shape, whichever settled references the
    // fix-up pass turns.
    const auto smallest = c.outcome == Outcome::kWhole ? packtest::SmallestPackedSize(c.input)
                                                       : packtest::SmallestCutSize(c.input);
    ASSERT_TRUE(smallest.has_value());
    EXPECT_GE(packed.bytes.size(), *smallest);
    EXPECT_LE(packed.bytes.size(), *smallest + *smallest / 1000);
  }
}

TEST(PackStreamTest, AnInputPastTheLongestLengthIsRefusedAsSoonAsItPassesIt) {
  pack::PackOptions options;
  options.maxLength = std::uint64_t{3} << 20;
  auto sinks = [] { return std::make_unique<VectorSink>(~std::size_t{0}); };

  EndlessZeros endless;
  const pack::Packed<VectorSink> streamed =
      pack::PackStream(endless, pack::kUnknownSize, sinks, options);
  EXPECT_EQ(streamed.outcome, Outcome::kTooLong);
  EXPECT_FALSE(streamed.file);
  EXPECT_GT(endless.read, options.maxLength);
  EXPECT_LE(endless.read, options.maxLength + (std::uint64_t{1} << 20));
  EXPECT_EQ(pack::OutcomeMessage(streamed.outcome, streamed.length, false),
            "cannot pack more than 4294967295 bytes: the input goes on past the longest length "
            "the 32-bit header can state");

  // A size known beforehand is refused without a read.
  EndlessZeros sized;
  const pack::Packed<VectorSink> known =
      pack::PackStream(sized, pack::kMaxLength + 1, sinks, pack::PackOptions{});
  EXPECT_EQ(known.outcome, Outcome::kTooLong);
  EXPECT_EQ(sized.read, 0u);
  EXPECT_EQ(pack::OutcomeMessage(known.outcome, known.length, true),
            "cannot pack 4294967296 bytes: the length does not fit the 32-bit header, which "
            "states at most 4294967295");
}

// Zeros up to a length, counting the reads asked for.
class Zeros final : public IChunkSource {
 public:
  explicit Zeros(std::uint64_t length) : left_(length) {}
  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    ++reads;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(length, left_));
    std::fill_n(bytes, count, 0);
    left_ -= count;
    return count;
  }
  std::size_t reads = 0;

 private:
  std::uint64_t left_;
};

// A source whose first read throws Reached: the packing went as far as reading.
class FirstReadThrows final : public IChunkSource {
 public:
  struct Reached {};
  std::size_t Read(std::uint8_t* /*bytes*/, std::size_t /*length*/) override { throw Reached{}; }
};

// The longest length is packed and one more is refused, whether the size is known beforehand (a
// regular file: refused without a read, taken in when it fits) or shows only at the end.
TEST(PackStreamTest, TheLongestLengthIsPackedAndOneMoreRefused) {
  auto sinks = [] { return std::make_unique<VectorSink>(~std::size_t{0}); };
  struct Row {
    const char* name;
    std::uint64_t length;
    std::uint64_t expectedSize;
    std::uint64_t maxLength;
    bool refused;
  };
  constexpr std::uint64_t kShort = std::uint64_t{3} << 20;
  const Row rows[] = {
      {"a known size of the longest", pack::kMaxLength, pack::kMaxLength, pack::kMaxLength, false},
      {"a known size of one more", pack::kMaxLength + 1, pack::kMaxLength + 1, pack::kMaxLength,
       true},
      {"a stream of the longest", kShort, pack::kUnknownSize, kShort, false},
      {"a stream of one more", kShort + 1, pack::kUnknownSize, kShort, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    pack::PackOptions options;
    options.maxLength = row.maxLength;
    if (row.expectedSize == pack::kMaxLength) {
      // Four gigabytes would take minutes: the packing that starts is all this row asks for.
      FirstReadThrows source;
      EXPECT_THROW(pack::PackStream(source, row.expectedSize, sinks, options),
                   FirstReadThrows::Reached);
      continue;
    }
    Zeros source(row.length);
    const pack::Packed<VectorSink> result =
        pack::PackStream(source, row.expectedSize, sinks, options);
    EXPECT_EQ(result.outcome == Outcome::kTooLong, row.refused);
    EXPECT_EQ(static_cast<bool>(result.file), !row.refused);
    if (row.expectedSize != pack::kUnknownSize) {
      EXPECT_EQ(source.reads, 0u);
    }
    if (!row.refused) {
      EXPECT_EQ(result.length, row.length);
      EXPECT_TRUE(packtest::DecodeAsTheTool(result.file->Bytes())->bytes ==
                  ByteVector(static_cast<std::size_t>(row.length), 0));
    }
  }
}

// Each pass says which it is and tells of the input from its start to its end, after every read
// or, for the fix-up pass, after every read's worth of input.
TEST(PackStreamTest, ProgressSaysWhichPassRunsAndFollowsItToTheWholeInput) {
  using pack::PackPass;
  struct Row {
    const char* name;
    ByteVector input;
    std::size_t chainSteps;
    std::vector<PackPass> passes;
  };
  // The text's groups take several reads of the first pass's stream to copy.
  const std::size_t text = 600000;
  const Row rows[] = {
      {"whole groups at once",
       packtest::Text(500000, 3),
       pack::kDefaultChainSteps,
       {PackPass::kMatch}},
      {"a fix-up far back",
       TextThenNoRepeats(text),
       pack::kDefaultChainSteps,
       {PackPass::kMatch, PackPass::kFixUp}},
      // Without candidates the first search finds no reference and 7 bytes over whole groups of
      // literals; the retry finds the whole groups.
      {"a retry with every candidate",
       packtest::Text(300007, 3),
       0,
       {PackPass::kMatch, PackPass::kRetry}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Per pass in the order they ran, what each told.
    std::vector<std::pair<PackPass, std::vector<std::uint64_t>>> told;
    pack::PackOptions options;
    options.chainSteps = row.chainSteps;
    options.progress = [&](PackPass pass, std::uint64_t done, std::uint64_t total) {
      EXPECT_EQ(total, row.input.size());
      if (told.empty() || told.back().first != pass)
        told.emplace_back(pass, std::vector<std::uint64_t>{});
      told.back().second.push_back(done);
    };
    PieceSource source(row.input);
    const pack::Packed<VectorSink> result = pack::PackStream(
        source, row.input.size(), [] { return std::make_unique<VectorSink>(~std::size_t{0}); },
        options);
    ASSERT_EQ(result.outcome, Outcome::kWhole);
    std::vector<PackPass> passes;
    for (const auto& [pass, counts] : told) {
      passes.push_back(pass);
      EXPECT_GT(counts.size(), 1u);
      EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
      EXPECT_EQ(counts.back(), row.input.size());
    }
    EXPECT_EQ(passes, row.passes);
    if (passes.back() == PackPass::kFixUp) {
      // The copy of the groups before the first turn tells of the text as it goes, not only once
      // it is done.
      EXPECT_LT(told.back().second.front(), text * 3 / 4);
    }
  }
}

// A sink in memory whose one append fails when it would hold more than failAt bytes, as a disk
// that was full for a moment, and whose one read from `failBack` bytes before its end fails with
// an error of its own kind, the reads before it stopping there (0: none fails). A failure that
// happens once is lost unless it is thrown where it happens.
class FailingSink final : public pack::IMemorySink {
 public:
  struct ReadFails {};
  FailingSink(std::size_t failAt, std::size_t failBack) : failAt_(failAt), failBack_(failBack) {}
  void Append(const std::uint8_t* bytes, std::size_t length) override {
    if (!appendFailed_ && Bytes().size() + length > failAt_) {
      appendFailed_ = true;
      throw IException(__FILE__, __LINE__, "disk full");
    }
    IMemorySink::Append(bytes, length);
  }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t length) override {
    if (failBack_ != 0 && !readFailed_) {
      const std::uint64_t failAt = Bytes().size() - failBack_;
      if (offset == failAt) {
        readFailed_ = true;
        throw ReadFails{};
      }
      if (offset < failAt)
        length = static_cast<std::size_t>(std::min<std::uint64_t>(length, failAt - offset));
    }
    return IMemorySink::ReadAt(offset, bytes, length);
  }

 private:
  std::size_t failAt_;
  std::size_t failBack_;
  bool appendFailed_ = false;
  bool readFailed_ = false;
};

// A pass that reads a stream back, or writes the fix-up, stops at its sink's failure and throws
// that failure itself, though the decoder's steps it reads through take any for the input's end.
TEST(PackStreamTest, ASinkThatFailsInALaterPassStopsThePackingWithItsOwnError) {
  struct Row {
    const char* name;
    ByteVector input;
    std::size_t chainSteps;
    // The first sink's reads fail, else the second one's appends.
    bool readsFail;
  };
  const Row rows[] = {
      {"the retry's read of the first stream", packtest::Text(300007, 3), 0, true},
      {"the fix-up's read of the first stream", TextThenNoRepeats(200000), pack::kDefaultChainSteps,
       true},
      {"the fix-up's writes", TextThenNoRepeats(200000), pack::kDefaultChainSteps, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    pack::PackOptions options;
    options.chainSteps = row.chainSteps;
    std::size_t made = 0;
    auto sinks = [&] {
      const std::size_t index = made++;
      return std::make_unique<FailingSink>(
          index == 1 && !row.readsFail ? std::size_t{1} << 17 : ~std::size_t{0},
          index == 0 && row.readsFail ? 1000 : 0);
    };
    PieceSource source(row.input);
    if (row.readsFail) {
      EXPECT_THROW(pack::PackStream(source, row.input.size(), sinks, options),
                   FailingSink::ReadFails);
    } else {
      EXPECT_THROW(pack::PackStream(source, row.input.size(), sinks, options), IException);
    }
    // It failed in the second pass, which made the second sink.
    EXPECT_EQ(made, 2u);
  }
}

TEST(PackStreamTest, AFailingInputOrSinkStopsThePacking) {
  const ByteVector input = packtest::Text(400000, 4);
  PieceSource failing(input, 200000);
  EXPECT_THROW(pack::PackStream(failing, input.size(),
                                [] { return std::make_unique<VectorSink>(~std::size_t{0}); }),
               IException);
  EXPECT_THROW(PackStreamed(input, input.size(), 1000), IException);
}

}  // namespace
