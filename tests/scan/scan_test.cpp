// The scanner: its rule on fixtures that each show one kind of evidence, scans of containers made
// with the packer (every stream found with its exact extent and nothing else, whatever the
// threads and chunks), and the decode of a stream at an offset, whole and cut.

#include "scan/Scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "pack/Packer.h"
#include "scan/IMemoryRange.h"
#include "scan/IWeigher.h"
#include "scan/StreamAt.h"
#include "stream/IException.h"
#include "tests/support/Inputs.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::SeededNoise;
using testing_support::SeededWords;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Header(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// A stream of count literals, the bytes 0, 1, 2... in groups of eight, after a header of length.
Bytes Literals(std::uint32_t length, std::size_t count, std::uint8_t (*byte)(std::size_t)) {
  Bytes stream = Header(length);
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 8 == 0)
      stream.push_back(static_cast<std::uint8_t>(count - i >= 8 ? 0xFF : (1u << (count - i)) - 1));
    stream.push_back(byte(i));
  }
  return stream;
}

std::uint8_t Counting(std::size_t i) { return static_cast<std::uint8_t>(i * 7 + 1); }
std::uint8_t Erased(std::size_t /*i*/) { return 0xFF; }
// Counting, then zeros spelt one literal each: evidence gained, then lost.
std::uint8_t CountingThenZeros(std::size_t i) { return i < 256 ? Counting(i) : 0; }
// Seven zeros, as an encoder that makes whole groups spells a stream's first zeros, then Counting.
std::uint8_t ZerosThenCounting(std::size_t i) { return i < 7 ? 0 : Counting(i); }

// Groups of the given flag byte, each token a reference made of the pair b1 b2 or a literal.
Bytes Tokens(std::uint32_t length, std::uint8_t flags, std::size_t groups, std::uint8_t b1,
             std::uint8_t b2, std::uint8_t literal) {
  Bytes stream = Header(length);
  for (std::size_t g = 0; g < groups; ++g) {
    stream.push_back(flags);
    for (int bit = 0; bit < 8; ++bit) {
      if ((flags >> bit) & 1) {
        stream.push_back(literal);
      } else {
        stream.push_back(b1);
        stream.push_back(b2);
      }
    }
  }
  return stream;
}

Bytes Packed(const Bytes& payload) {
  pack::PackResult result = pack::Pack(payload);
  EXPECT_TRUE(result.Ok()) << result.Message();
  // A cut file ends in the lone first byte of a reference, which is not the stream's.
  if (result.outcome == pack::Outcome::kCut) result.bytes.pop_back();
  return result.bytes;
}

scan::Weighing WeighAll(const Bytes& bytes, std::uint32_t minSize = 256) {
  scan::IWeigher weigher;
  return weigher.Weigh(bytes.data(), bytes.size(), bytes.size(), minSize);
}

TEST(ScanRule, EachKindOfEvidenceDecides) {
  const Bytes text = Packed(ToBytes(SeededWords(3000, 5)));
  Bytes textInFiller = text;
  Append(textInFiller, ToBytes(SeededNoise(100, 9)));
  Bytes tooLong = Literals(300, 256, Counting);
  Bytes overshoot = Literals(258, 256, Counting);
  Append(overshoot, {0x00, 0xEE, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Code filler that reads as a header of 256 and copies of 18 bytes from cell 4095, again and
  // again, with a copy of 3 and a literal to end there exactly.
  Bytes sameCell = Header(256);
  Append(sameCell, {0x00});
  Append(sameCell, Bytes(16, 0xFF));
  Append(sameCell, {0x02, 0x00, 0x00, 0x00});
  Append(sameCell, Bytes(12, 0xFF));
  struct Case {
    const char* what;
    Bytes bytes;
    std::uint32_t minSize;
    scan::Verdict verdict;
  };
  const Case cases[] = {
      {"a packed text, with filler after it", textInFiller, 256, scan::Verdict::kStream},
      {"256 literals that repeat nothing", Literals(256, 256, Counting), 256,
       scan::Verdict::kStream},
      {"a header below the minimum", Literals(255, 255, Counting), 256,
       scan::Verdict::kBelowMinimum},
      {"a header that the bytes after it cannot produce", Literals(20000, 256, Counting), 256,
       scan::Verdict::kUnproducible},
      {"the input ends before the header's length", tooLong, 256, scan::Verdict::kCut},
      {"a copy past the header's length", overshoot, 256, scan::Verdict::kOvershoot},
      {"two copies of never-written zeros that one copy would do",
       Tokens(400, 0x00, 4, 0x00, 0x00, 0), 256, scan::Verdict::kOneCopyWouldDo},
      {"copies of never-written zeros between literals", Tokens(400, 0xAA, 16, 0x00, 0x02, 0x41),
       256, scan::Verdict::kBelowFloor},
      {"a run of zeros copied three bytes at a time, where one copy makes 18",
       Tokens(400, 0x01, 8, 0xEE, 0xF0, 0x00), 256, scan::Verdict::kBelowFloor},
      {"a stream whose first zeros are literals that each break three rules, paying once",
       Literals(256, 256, ZerosThenCounting), 256, scan::Verdict::kStream},
      {"copies from the cell the copy before started on", sameCell, 256,
       scan::Verdict::kBelowThreshold},
      {"erased flash: literals that a copy of the byte before would make",
       Literals(1024, 1024, Erased), 256, scan::Verdict::kBelowFloor},
      {"a stream that loses most of its evidence late, after it reached the peak's threshold",
       Literals(296, 296, CountingThenZeros), 256, scan::Verdict::kStream},
      {"16 literals: too few to tell from any bytes", Literals(16, 16, Counting), 16,
       scan::Verdict::kBelowThreshold},
  };
  for (const Case& c : cases) {
    const scan::Weighing weighing = WeighAll(c.bytes, c.minSize);
    EXPECT_EQ(scan::VerdictName(weighing.verdict), std::string(scan::VerdictName(c.verdict)))
        << c.what;
  }
  const scan::Weighing found = WeighAll(textInFiller);
  EXPECT_EQ(found.consumed, text.size());
  EXPECT_EQ(found.produced, 3000u);
  EXPECT_GE(found.score, scan::kThresholdUnits);
  ASSERT_EQ(found.previewSize, scan::kPreviewBytes);
  EXPECT_EQ(std::string(found.preview, found.preview + scan::kPreviewBytes),
            SeededWords(3000, 5).substr(0, scan::kPreviewBytes));
}

TEST(ScanRule, TheFirstTokensRejectOnlyWhatTheWeighingRejects) {
  // Noise, text and a packed stream: offsets of every kind, the stream's own among them.
  Bytes bytes = ToBytes(SeededNoise(20000, 21));
  Append(bytes, ToBytes(SeededWords(5000, 22)));
  Append(bytes, Packed(ToBytes(SeededWords(2000, 23))));
  Append(bytes, Bytes(100, 0));
  scan::IWeigher weigher;
  std::size_t rejected = 0;
  // A range far longer than the bytes at hand, so that headers pass and tokens decide; the
  // weighing is cut where the bytes run out.
  constexpr std::uint64_t kRemain = std::uint64_t{1} << 40;
  for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
    const std::size_t available = bytes.size() - offset;
    if (!scan::IWeigher::RejectsByFirstTokens(bytes.data() + offset, available, kRemain, 256)) {
      continue;
    }
    ++rejected;
    const scan::Weighing weighing = weigher.Weigh(bytes.data() + offset, available, kRemain, 256);
    ASSERT_NE(weighing.verdict, scan::Verdict::kStream) << offset;
    // Within the groups the probe reads: three of at most 17 bytes after the header.
    ASSERT_LE(weighing.consumed, 4u + 3 * 17) << offset;
  }
  // Most offsets end there: the check is worth making.
  EXPECT_GT(rejected, bytes.size() / 3);
}

TEST(ScanRule, AFirstCopyRejectsFromTheHeaderThatTheProbeRejects) {
  // The scan rejects, from its header and flag byte alone, an offset whose first token is a
  // copy and whose header is at least this; the probe must reject it there and not below.
  const std::uint64_t from = scan::IWeigher::FirstCopyRejectsFrom();
  ASSERT_GT(from, std::uint64_t{1} << 24);
  ASSERT_LT(from, std::uint64_t{1} << 32);
  constexpr std::uint64_t kRemain = std::uint64_t{1} << 40;
  for (const std::uint64_t header : {from - 1, from}) {
    // A copy, then literals, which gain: only the copy can bring the offset below the floor.
    Bytes bytes = Tokens(static_cast<std::uint32_t>(header), 0xFE, 1, 0x00, 0x00, 'a');
    const Bytes literals = Literals(0, 16, Counting);
    bytes.insert(bytes.end(), literals.begin() + 4, literals.end());
    EXPECT_EQ(scan::IWeigher::RejectsByFirstTokens(bytes.data(), bytes.size(), kRemain, 256),
              header == from)
        << header;
  }
}

// A container of packed streams of every shape among fillers, and where each lies.
struct Container {
  Bytes bytes;
  std::vector<scan::StreamRow> planted;
};

Container MakeContainer() {
  Container container;
  const std::vector<Bytes> payloads = {
      ToBytes(SeededWords(5000, 1)), ToBytes(SeededNoise(704, 2)),   Bytes(3000, 0),
      ToBytes(SeededWords(300, 3)),  ToBytes(SeededWords(20000, 4)), ToBytes(SeededNoise(264, 6)),
      ToBytes(SeededWords(1027, 7)),
  };
  const std::vector<Bytes> gaps = {ToBytes(SeededNoise(1001, 10)),
                                   {},
                                   Bytes(4096, 0),
                                   Bytes(333, 0xFF),
                                   ToBytes(SeededWords(2000, 11)),
                                   {},
                                   ToBytes(SeededNoise(77, 12))};
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    Append(container.bytes, gaps[i]);
    const Bytes stream = Packed(payloads[i]);
    scan::StreamRow row;
    row.offset = container.bytes.size();
    row.header = static_cast<std::uint32_t>(payloads[i].size());
    row.inLength = stream.size();
    container.planted.push_back(row);
    Append(container.bytes, stream);
  }
  Append(container.bytes, ToBytes(SeededNoise(500, 13)));
  return container;
}

std::string Describe(const std::vector<scan::StreamRow>& rows) {
  std::string text;
  for (const scan::StreamRow& row : rows) {
    text += std::to_string(row.offset) + "+" + std::to_string(row.inLength) + " (" +
            std::to_string(row.header) + ", " + std::to_string(row.evidence) + ") ";
  }
  return text;
}

TEST(Scan, FindsEveryPlantedStreamWithItsExtentAndNothingElse) {
  const Container container = MakeContainer();
  const auto rows = scan::ScanBytes(container.bytes.data(), container.bytes.size());
  ASSERT_EQ(rows.size(), container.planted.size()) << Describe(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].offset, container.planted[i].offset) << i;
    EXPECT_EQ(rows[i].inLength, container.planted[i].inLength) << i;
    EXPECT_EQ(rows[i].header, container.planted[i].header) << i;
  }
}

TEST(Scan, SameRowsWhateverTheThreadsAndTheChunks) {
  const Container container = MakeContainer();
  const auto expected = Describe(scan::ScanBytes(container.bytes.data(), container.bytes.size()));
  // Chunks of 1 byte and of 7 put a chunk boundary inside every stream's header; 4096 and
  // 65536 inside some streams' groups.
  for (const std::size_t chunk :
       {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{65536}}) {
    for (unsigned threads = 1; threads <= 4; ++threads) {
      scan::ScanOptions options;
      options.threads = threads;
      options.chunkSize = chunk;
      EXPECT_EQ(Describe(scan::ScanBytes(container.bytes.data(), container.bytes.size(), options)),
                expected)
          << threads << " threads, chunks of " << chunk;
    }
  }
}

TEST(Scan, ReportsOnlyWhatStartsAndEndsInTheRangeAndProgress) {
  const Container container = MakeContainer();
  IMemoryRange source(container.bytes.data(), container.bytes.size());
  const scan::StreamRow& second = container.planted[1];
  const scan::StreamRow& third = container.planted[2];
  std::vector<scan::StreamRow> rows;
  std::uint64_t lastDone = 0;
  scan::ScanOptions options;
  options.chunkSize = 512;
  // From the second stream's header to one byte short of the third's end.
  scan::ScanRange(
      source, second.offset, third.offset + third.inLength - 1, options,
      [&](const scan::StreamRow& row) { rows.push_back(row); },
      [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_GT(done, lastDone);
        EXPECT_EQ(total, third.offset + third.inLength - 1 - second.offset);
        lastDone = done;
      });
  ASSERT_EQ(rows.size(), 1u) << Describe(rows);
  EXPECT_EQ(rows[0].offset, second.offset);
  EXPECT_EQ(lastDone, third.offset + third.inLength - 1 - second.offset);
}

// A source whose reads fail past a given offset.
class FailingRange final : public IRangeSource {
 public:
  FailingRange(const Bytes& bytes, std::uint64_t failAt) : bytes_(bytes), failAt_(failAt) {}
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t length) override {
    if (offset + length > failAt_) throw IException(__FILE__, __LINE__, "read failed");
    return IMemoryRange(bytes_.data(), bytes_.size()).ReadAt(offset, bytes, length);
  }

 private:
  const Bytes& bytes_;
  std::uint64_t failAt_;
};

TEST(Scan, AFailingReadEndsTheScanWithItsException) {
  const Container container = MakeContainer();
  FailingRange source(container.bytes, container.bytes.size() / 2);
  for (unsigned threads : {1u, 3u}) {
    scan::ScanOptions options;
    options.threads = threads;
    options.chunkSize = 1000;
    EXPECT_THROW(
        scan::ScanRange(source, 0, container.bytes.size(), options, [](const scan::StreamRow&) {}),
        IException)
        << threads;
  }
}

TEST(StreamAt, DecodesAWholeStreamAndSaysWhereItEnds) {
  const Container container = MakeContainer();
  IMemoryRange source(container.bytes.data(), container.bytes.size());
  const scan::StreamRow& row = container.planted[0];
  Bytes decoded;
  const scan::StreamEnd end =
      scan::DecodeStreamAt(source, row.offset, container.bytes.size(),
                           [&](const std::uint8_t* bytes, std::size_t length) {
                             decoded.insert(decoded.end(), bytes, bytes + length);
                           });
  EXPECT_EQ(end.ending, scan::Ending::kComplete);
  EXPECT_EQ(end.header, row.header);
  EXPECT_EQ(end.inLength, row.inLength);
  EXPECT_EQ(end.produced, row.header);
  EXPECT_EQ(decoded, ToBytes(SeededWords(5000, 1)));
}

TEST(StreamAt, ACutStreamEndsWhereItsInputDoes) {
  const Container container = MakeContainer();
  IMemoryRange source(container.bytes.data(), container.bytes.size());
  const scan::StreamRow& row = container.planted[4];
  // The input stops 100 bytes into the stream's groups; a group starts only while 9 remain.
  const scan::StreamEnd cut = scan::DecodeStreamAt(source, row.offset, row.offset + 104);
  EXPECT_EQ(cut.ending, scan::Ending::kCut);
  EXPECT_EQ(cut.header, row.header);
  EXPECT_LE(cut.inLength, 104u);
  EXPECT_GT(cut.inLength, 104u - 17);
  EXPECT_LT(cut.produced, row.header);
  // Three bytes of a header are no header.
  const scan::StreamEnd none = scan::DecodeStreamAt(source, row.offset, row.offset + 3);
  EXPECT_EQ(none.ending, scan::Ending::kCut);
  EXPECT_EQ(none.inLength, 3u);
}

TEST(StreamAt, ACopyPastTheHeaderIsAnOvershoot) {
  Bytes stream = Literals(258, 256, Counting);
  Append(stream, {0xFE, 0xEE, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  IMemoryRange source(stream.data(), stream.size());
  const scan::StreamEnd end = scan::DecodeStreamAt(source, 0, stream.size());
  EXPECT_EQ(end.ending, scan::Ending::kOvershoot);
  EXPECT_EQ(end.produced, 259u);
  EXPECT_EQ(end.inLength, 4u + 32 * 9 + 1 + 2);
}

}  // namespace
