// The differences of two streams against a model worked out apart from the library: the token
// rows of both streams from the reference model, a token shared where both streams have it at the
// same output offset with the same bytes, and every run between shared tokens a difference. Over
// pairs that show each kind of difference, packed texts a byte apart, and mutations of generated
// streams; then the same through sources that hand the bytes over in small pieces, and one that
// fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pack/Packer.h"
#include "stream/IException.h"
#include "tests/support/Inputs.h"
#include "tests/support/Model.h"
#include "tool/IStreamDiff.h"
#include "tool/StreamSummary.h"

namespace {

using testing_support::LineKind;

const std::uint8_t* Data(const std::string& bytes) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

// A token of the model's trace.
struct ModelToken {
  std::uint64_t line;
  std::int64_t in;
  std::int64_t inEnd;
  std::int64_t out;
  std::int64_t outEnd;
  std::string bytes;
  std::int32_t slot;
};

struct ModelStream {
  std::vector<ModelToken> tokens;
  std::string output;
};

ModelStream TokensOf(const std::string& input) {
  const testing_support::Decoded model = testing_support::DecodeModel(input);
  ModelStream stream;
  stream.output = model.output;
  std::size_t inAt = 0;
  std::size_t outAt = 0;
  std::int32_t slot = 0;
  for (std::size_t i = 0; i < model.lines.size(); ++i) {
    const testing_support::TraceLine& line = model.lines[i];
    if (line.kind == LineKind::kGroup) slot = 0;
    if (line.kind == LineKind::kLiteral || line.kind == LineKind::kReference) {
      stream.tokens.push_back(
          {i + 1, static_cast<std::int64_t>(inAt), static_cast<std::int64_t>(line.inputEnd),
           static_cast<std::int64_t>(outAt), static_cast<std::int64_t>(line.outputEnd),
           input.substr(inAt, line.inputEnd - inAt), slot++});
    }
    inAt = line.inputEnd;
    outAt = line.outputEnd;
  }
  return stream;
}

// Output bytes in [from, to) that both outputs have and that differ: their count and the first.
std::pair<std::int64_t, std::int64_t> Changed(const ModelStream& a, const ModelStream& b,
                                              std::int64_t from, std::int64_t to) {
  const auto shorter = static_cast<std::int64_t>(std::min(a.output.size(), b.output.size()));
  std::int64_t count = 0;
  std::int64_t first = -1;
  for (std::int64_t k = from; k < std::min(to, shorter); ++k) {
    if (a.output[static_cast<std::size_t>(k)] == b.output[static_cast<std::size_t>(k)]) continue;
    if (first < 0) first = k;
    ++count;
  }
  return {count, first};
}

// The side of a difference that tokens [first, last) of stream make, followed by token next.
DiffSide SideOf(const ModelStream& stream, std::size_t first, std::size_t last, std::int64_t out,
                std::int64_t end) {
  DiffSide side;
  if (last > first) {
    side.firstLine = stream.tokens[first].line;
    side.lastLine = stream.tokens[last - 1].line;
    side.inOffset = stream.tokens[first].in;
    side.inLength = stream.tokens[last - 1].inEnd - side.inOffset;
  }
  side.tokens = static_cast<std::int64_t>(last - first);
  side.outLength = end - out;
  if (last < stream.tokens.size()) {
    side.nextIn = stream.tokens[last].in;
    side.nextSlot = stream.tokens[last].slot;
  }
  return side;
}

std::int64_t OutputEnd(const ModelStream& stream, std::size_t next) {
  return next < stream.tokens.size() ? stream.tokens[next].out
                                     : static_cast<std::int64_t>(stream.output.size());
}

// The differences of a and b as the model sees them.
std::vector<StreamDifference> ModelDiff(const std::string& a, const std::string& b) {
  const ModelStream ma = TokensOf(a);
  const ModelStream mb = TokensOf(b);
  const StreamSummary sa = SummarizeBytes(Data(a), a.size());
  const StreamSummary sb = SummarizeBytes(Data(b), b.size());
  std::vector<StreamDifference> differences;
  if (sa.hasHeader != sb.hasHeader || sa.header != sb.header) {
    StreamDifference header;
    header.kind = DiffKind::kHeader;
    for (auto [side, figures] : {std::pair{&header.a, &sa}, std::pair{&header.b, &sb}}) {
      if (figures->hasHeader) side->firstLine = side->lastLine = 1;
      side->inLength = figures->hasHeader ? 4 : figures->compressedSize;
    }
    differences.push_back(header);
  }
  // The shared tokens, as pairs of indices: the same bytes at the same output offset.
  std::map<std::int64_t, std::size_t> byOffset;
  for (std::size_t k = 0; k < mb.tokens.size(); ++k) byOffset[mb.tokens[k].out] = k;
  std::vector<std::pair<std::size_t, std::size_t>> shared;
  for (std::size_t k = 0; k < ma.tokens.size(); ++k) {
    const auto found = byOffset.find(ma.tokens[k].out);
    if (found != byOffset.end() && mb.tokens[found->second].bytes == ma.tokens[k].bytes) {
      shared.emplace_back(k, found->second);
    }
  }
  shared.emplace_back(ma.tokens.size(), mb.tokens.size());
  std::size_t ia = 0;
  std::size_t ib = 0;
  // The run of shared tokens with changed output under way: its first pair, or none.
  std::size_t runFrom = shared.size();
  const auto endRun = [&](std::size_t at) {
    if (runFrom == shared.size()) return;
    StreamDifference output;
    output.kind = DiffKind::kOutput;
    output.outOffset = ma.tokens[shared[runFrom].first].out;
    const std::int64_t end = ma.tokens[shared[at - 1].first].outEnd;
    std::tie(output.changedBytes, output.firstChanged) = Changed(ma, mb, output.outOffset, end);
    output.a = SideOf(ma, shared[runFrom].first, shared[at - 1].first + 1, output.outOffset, end);
    output.b = SideOf(mb, shared[runFrom].second, shared[at - 1].second + 1, output.outOffset, end);
    differences.push_back(output);
    runFrom = shared.size();
  };
  for (std::size_t k = 0; k < shared.size(); ++k) {
    const auto [sa2, sb2] = shared[k];
    if (sa2 > ia || sb2 > ib) {
      endRun(k);
      StreamDifference tokens;
      tokens.kind = DiffKind::kTokens;
      tokens.outOffset = OutputEnd(ma, ia);
      const std::int64_t endA = OutputEnd(ma, sa2);
      const std::int64_t endB = OutputEnd(mb, sb2);
      std::tie(tokens.changedBytes, tokens.firstChanged) =
          Changed(ma, mb, tokens.outOffset, std::max(endA, endB));
      tokens.a = SideOf(ma, ia, sa2, tokens.outOffset, endA);
      tokens.b = SideOf(mb, ib, sb2, tokens.outOffset, endB);
      differences.push_back(tokens);
    }
    if (sa2 == ma.tokens.size()) {
      endRun(k);
      break;
    }
    const ModelToken& token = ma.tokens[sa2];
    if (Changed(ma, mb, token.out, token.outEnd).first > 0) {
      if (runFrom == shared.size()) runFrom = k;
    } else {
      endRun(k);
    }
    ia = sa2 + 1;
    ib = sb2 + 1;
  }
  return differences;
}

std::vector<StreamDifference> LibraryDiff(IStreamDiff& diff) {
  std::vector<StreamDifference> differences;
  while (const StreamDifference* difference = diff.Next()) differences.push_back(*difference);
  return differences;
}

std::string Describe(const DiffSide& side) {
  return "lines " + std::to_string(side.firstLine) + "-" + std::to_string(side.lastLine) + ", " +
         std::to_string(side.tokens) + " tokens, in " + std::to_string(side.inOffset) + "+" +
         std::to_string(side.inLength) + ", out +" + std::to_string(side.outLength) + ", next " +
         std::to_string(side.nextIn) + " slot " + std::to_string(side.nextSlot);
}

std::string Describe(const StreamDifference& d) {
  return std::string(DiffKindName(d.kind)) + " at " + std::to_string(d.outOffset) + ", " +
         std::to_string(d.changedBytes) + " changed from " + std::to_string(d.firstChanged) +
         "; a: " + Describe(d.a) + "; b: " + Describe(d.b);
}

std::vector<std::string> Described(const std::vector<StreamDifference>& differences) {
  std::vector<std::string> lines;
  lines.reserve(differences.size());
  for (const StreamDifference& d : differences) lines.push_back(Describe(d));
  return lines;
}

// The library's differences of a and b, from memory, are the model's but for the end, which the
// model leaves to the summary; the summary adds the differences up.
void ExpectModelDiff(const std::string& a, const std::string& b) {
  IStreamDiff diff(Data(a), a.size(), Data(b), b.size());
  std::vector<StreamDifference> got = LibraryDiff(diff);
  const DiffSummary& summary = diff.Summary();
  const bool ended = !got.empty() && got.back().kind == DiffKind::kEnd;
  std::vector<StreamDifference> withoutEnd(got.begin(), got.end() - (ended ? 1 : 0));
  EXPECT_EQ(Described(withoutEnd), Described(ModelDiff(a, b)));

  const StreamSummary sa = SummarizeBytes(Data(a), a.size());
  const StreamSummary sb = SummarizeBytes(Data(b), b.size());
  EXPECT_EQ(ended, sa.ending != sb.ending || sa.tailBytes != sb.tailBytes ||
                       (sa.ending == StreamEnding::kCut &&
                        (sa.compressedSize - sa.cutOffset) != (sb.compressedSize - sb.cutOffset)));
  EXPECT_EQ(summary.a.decodedSize, sa.decodedSize);
  EXPECT_EQ(summary.b.compressedSize, sb.compressedSize);
  EXPECT_EQ(summary.a.ending, sa.ending);
  EXPECT_EQ(summary.b.groups, sb.groups);
  std::int64_t counts[4] = {};
  std::int64_t changed = 0;
  for (const StreamDifference& d : got) {
    ++counts[static_cast<int>(d.kind)];
    changed += d.changedBytes;
  }
  EXPECT_EQ(std::vector<std::int64_t>(counts, counts + 4),
            std::vector<std::int64_t>(summary.differences, summary.differences + 4));
  EXPECT_EQ(summary.changedBytes, changed);
  const ModelStream ma = TokensOf(a);
  const ModelStream mb = TokensOf(b);
  const auto changedAll = Changed(ma, mb, 0, static_cast<std::int64_t>(ma.output.size()));
  const bool lengthsDiffer = ma.output.size() != mb.output.size();
  EXPECT_EQ(summary.firstChanged, changedAll.second >= 0 ? changedAll.second
                                  : lengthsDiffer        ? static_cast<std::int64_t>(std::min(
                                                               ma.output.size(), mb.output.size()))
                                                         : -1);
}

std::string Packed(const std::string& text) {
  const pack::PackResult result = pack::Pack(std::vector<std::uint8_t>(text.begin(), text.end()));
  EXPECT_TRUE(result.Ok()) << result.Message();
  return std::string(result.bytes.begin(), result.bytes.end());
}

// A stream: the header, then groups given as flag bytes and tokens.
std::string Stream(std::uint32_t header, const std::string& groups) {
  std::string bytes(4, '\0');
  for (std::size_t k = 0; k < 4; ++k) bytes[k] = static_cast<char>(header >> (8 * k));
  return bytes + groups;
}

struct Pair {
  const char* name;
  std::string a;
  std::string b;
};

void PrintTo(const Pair& pair, std::ostream* out) { *out << pair.name; }

std::vector<Pair> Pairs() {
  const std::string text = testing_support::SeededWords(20000, 11);
  std::string oneByte = text;
  oneByte[9000] = static_cast<char>(oneByte[9000] ^ 0x20);
  // Groups of eight copies of 18 bytes of text: a group's output runs far ahead of the other
  // stream's.
  const std::string noise = testing_support::SeededNoise(1500, 8);
  const std::string run = noise + noise + noise + noise;
  std::string runChanged = run;
  runChanged[4500] = static_cast<char>(runChanged[4500] ^ 1);
  std::string inserted = text;
  inserted.insert(7000, "x");
  // Eight literals "ABCDEFGH", then a copy of 18 bytes from output 0, which overlaps itself, one
  // of 3 from output 2 and six literals: output 8-28 is a copy of output 0-20, which the second
  // stream makes as 10 bytes from output 0 and 11 from output 2.
  const std::string literals =
      "\xff"
      "ABCDEFGH";
  const std::string copies =
      "\xfc"
      "\xee\xff"
      "\xf0\xf0"
      "IJKLMN";
  std::string changedLiteral = literals;
  changedLiteral[2] = 'b';
  const std::string otherSplit =
      "\xfc"
      "\xee\xf7"
      "\xf0\xf8"
      "IJKLMN";
  return {
      {"the same stream", Stream(37, literals + copies), Stream(37, literals + copies)},
      {"one literal changed, copied twice after", Stream(37, literals + copies),
       Stream(37, changedLiteral + copies)},
      {"a copy split in two", Stream(37, literals + copies), Stream(37, literals + otherSplit)},
      {"headers alone differ", Stream(37, literals + copies), Stream(36, literals + copies)},
      {"one cut inside a literal", Stream(37, literals + copies),
       Stream(37, literals + copies.substr(0, 10))},
      {"one with a tail", Stream(37, literals + copies), Stream(37, literals + copies + "xyz")},
      {"one shorter than its header", Stream(37, literals), "ab"},
      {"both empty", "", ""},
      {"a packed text and the text a byte apart", Packed(text), Packed(oneByte)},
      {"a packed text and the text a byte longer", Packed(text), Packed(inserted)},
      {"repeats packed a byte apart", Packed(run), Packed(runChanged)},
      {"a packed text and random bytes", Packed(text), testing_support::SeededNoise(9000, 4)},
  };
}

class DiffPairs : public testing::TestWithParam<Pair> {};

TEST_P(DiffPairs, AreTheModelsDifferences) {
  ExpectModelDiff(GetParam().a, GetParam().b);
  ExpectModelDiff(GetParam().b, GetParam().a);
}

INSTANTIATE_TEST_SUITE_P(Pairs, DiffPairs, testing::ValuesIn(Pairs()),
                         [](const testing::TestParamInfo<Pair>& param) {
                           std::string name = param.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Streams made of random bytes and copies of them with a few bytes changed, cut or lengthened:
// any bytes are a stream, so these reach every way two token runs can cross.
TEST(DiffMutations, AreTheModelsDifferences) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string a = testing_support::SeededNoise(200 + seed * 37, seed);
    std::string b = a;
    for (std::uint32_t k = 0; k < seed % 5 + 1; ++k) {
      const std::size_t at = (seed * 7919u + k * 104729u) % b.size();
      b[at] = static_cast<char>(static_cast<unsigned char>(b[at]) ^ (1u << (k % 8)));
    }
    if (seed % 3 == 0) b.resize(b.size() - seed % 11);
    if (seed % 4 == 0) b += testing_support::SeededNoise(seed % 13, seed + 100);
    ExpectModelDiff(a, b);
  }
}

// The point of aligning by output: a text packed, and packed again with one byte changed, differ
// in a few tokens and one output byte, where the traces differ in hundreds of lines.
TEST(DiffOfPackedTexts, NamesAFewTokensWhereTheTracesDifferInManyLines) {
  const std::string text = testing_support::SeededWords(60000, 5);
  std::string changed = text;
  changed[30000] = changed[30000] == 'e' ? 'a' : 'e';
  const std::string a = Packed(text);
  const std::string b = Packed(changed);
  IStreamDiff diff(Data(a), a.size(), Data(b), b.size());
  const std::vector<StreamDifference> differences = LibraryDiff(diff);
  const DiffSummary& summary = diff.Summary();
  ASSERT_FALSE(differences.empty());
  EXPECT_EQ(summary.firstChanged, 30000);
  EXPECT_EQ(differences.front().kind, DiffKind::kTokens);
  EXPECT_LE(differences.front().outOffset, 30000);
  EXPECT_LT(summary.aTokens + summary.bTokens, 40);
  // The lines of the traces, compared line by line.
  std::size_t differentLines = 0;
  const testing_support::Decoded ma = testing_support::DecodeModel(a);
  const testing_support::Decoded mb = testing_support::DecodeModel(b);
  for (std::size_t k = 0; k < std::min(ma.lines.size(), mb.lines.size()); ++k) {
    if (ma.lines[k].text != mb.lines[k].text) ++differentLines;
  }
  EXPECT_GT(differentLines, 200u) << "the fixture no longer shifts the groups";
}

// Hands the bytes over in pieces of the sizes given in turn, and fails after failAt bytes.
class PieceSource final : public IChunkSource {
 public:
  PieceSource(const std::string& bytes, std::vector<std::size_t> pieces,
              std::size_t failAt = std::string::npos)
      : bytes_(bytes), pieces_(std::move(pieces)), failAt_(failAt) {}

  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    if (at_ == bytes_.size()) return 0;
    if (at_ >= failAt_) throw IException(__FILE__, __LINE__, "PieceSource: read error");
    std::size_t count = pieces_[next_++ % pieces_.size()];
    count = std::min({count, length, bytes_.size() - at_, failAt_ - at_});
    std::copy_n(bytes_.data() + at_, count, bytes);
    at_ += count;
    return count;
  }

 private:
  const std::string& bytes_;
  std::vector<std::size_t> pieces_;
  std::size_t failAt_;
  std::size_t next_ = 0;
  std::size_t at_ = 0;
};

class Collect final : public IDifferenceSink {
 public:
  void Difference(const StreamDifference& difference) override { all.push_back(difference); }
  std::vector<StreamDifference> all;
};

TEST(DiffOfSources, GivesWhatTheBytesGiveAndPassesAFailureOn) {
  for (const Pair& pair : Pairs()) {
    SCOPED_TRACE(pair.name);
    IStreamDiff inMemory(Data(pair.a), pair.a.size(), Data(pair.b), pair.b.size());
    const std::vector<StreamDifference> expected = LibraryDiff(inMemory);
    PieceSource a(pair.a, {1, 7, 3000});
    PieceSource b(pair.b, {5, 2, 65536});
    Collect sink;
    const DiffSummary summary = DiffStreams(a, b, sink);
    EXPECT_EQ(Described(sink.all), Described(expected));
    EXPECT_EQ(summary.Total(), inMemory.Summary().Total());
    EXPECT_EQ(summary.b.compressedSize, static_cast<std::int64_t>(pair.b.size()));
  }
  const std::string text = Packed(testing_support::SeededWords(30000, 2));
  PieceSource a(text, {100});
  PieceSource b(text, {100}, 5000);
  Collect sink;
  EXPECT_THROW(DiffStreams(a, b, sink), IException);
}

}  // namespace
