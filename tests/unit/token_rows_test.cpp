// The token rows, the stream's figures, the bytes and the log text that the library gives for a
// compressed stream, against the reference model of the test kit, item by item: over inputs that
// cover every ending and kind of copy, packed inputs of every kind the sweeps make, and every
// truncation of one of them; then the same rows read through sources that hand the bytes over in
// small pieces, and a source that fails.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "pack/Packer.h"
#include "platform/IFileError.h"
#include "stream/IException.h"
#include "tests/support/Inputs.h"
#include "tests/support/Model.h"
#include "tests/view/ViewTestSupport.h"
#include "tool/Decoder.h"
#include "tool/ITokenCursor.h"
#include "tool/StreamSummary.h"

namespace {

using testing_support::LineKind;

const std::uint8_t* Data(const std::string& bytes) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

// Hands the bytes over in pieces whose sizes cycle through pieceSizes, and fails once failAt of
// them have been handed over, if that is before their end: with an IException, or as a file of
// the file layer fails, with its IFileError.
class PieceSource final : public IChunkSource {
 public:
  PieceSource(const std::string& bytes, std::vector<std::size_t> pieceSizes,
              std::size_t failAt = std::string::npos, bool asFile = false)
      : bytes_(bytes), pieceSizes_(std::move(pieceSizes)), failAt_(failAt), asFile_(asFile) {}

  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    if (at_ == bytes_.size()) return 0;
    if (at_ >= failAt_ && asFile_) {
      throw IFileError(IFileError::Kind::kChanged).OfInput("in.qlx");
    }
    if (at_ >= failAt_) throw IException(__FILE__, __LINE__, "PieceSource: read error");
    std::size_t count = pieceSizes_[next_++ % pieceSizes_.size()];
    count = std::min({count, length, bytes_.size() - at_, failAt_ - at_});
    std::copy_n(bytes_.data() + at_, count, bytes);
    at_ += count;
    return count;
  }

 private:
  const std::string& bytes_;
  std::vector<std::size_t> pieceSizes_;
  std::size_t failAt_;
  bool asFile_;
  std::size_t next_ = 0;
  std::size_t at_ = 0;
};

std::vector<TokenRow> AllRows(ITokenCursor& cursor) {
  std::vector<TokenRow> rows;
  while (const TokenRow* row = cursor.Next()) rows.push_back(*row);
  return rows;
}

std::string TextOf(const TokenRow& row) {
  char text[kTraceTextCapacity];
  return std::string(text, TraceText(row.item, text));
}

TraceKind KindOf(LineKind kind) {
  switch (kind) {
    case LineKind::kHeader:
      return TraceKind::kHeader;
    case LineKind::kGroup:
      return TraceKind::kFlags;
    case LineKind::kLiteral:
      return TraceKind::kLiteral;
    case LineKind::kReference:
      return TraceKind::kReference;
    case LineKind::kEof:
      break;
  }
  return TraceKind::kEof;
}

// Checks every row of input against the model: line, text, kind, input offset and bytes, output
// offset and length, and for a reference that its source and overlap say where its bytes came
// from.
void ExpectRowsOfTheModel(const std::string& input, const std::vector<TokenRow>& rows) {
  const testing_support::Decoded model = testing_support::DecodeModel(input);
  ASSERT_EQ(rows.size(), model.lines.size());
  std::size_t inputAt = 0;
  std::size_t outputAt = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const testing_support::TraceLine& line = model.lines[i];
    const TokenRow& row = rows[i];
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + line.text);
    EXPECT_EQ(row.line, i + 1);
    const std::size_t tabs = line.text.find_first_not_of('\t');
    EXPECT_EQ(TextOf(row), line.text.substr(tabs));
    EXPECT_EQ(TraceDepth(row.kind), tabs);
    ASSERT_EQ(row.kind, KindOf(line.kind));
    EXPECT_EQ(row.inOffset, static_cast<std::int64_t>(inputAt));
    EXPECT_EQ(row.inOffset + row.inCount, static_cast<std::int64_t>(line.inputEnd));
    EXPECT_EQ(std::string(row.inBytes, row.inBytes + row.inCount),
              input.substr(inputAt, row.inCount));
    EXPECT_EQ(row.HasOutput(), row.kind != TraceKind::kHeader);
    if (row.HasOutput()) {
      EXPECT_EQ(row.outOffset, static_cast<std::int64_t>(outputAt));
      EXPECT_EQ(row.outOffset + row.outLength, static_cast<std::int64_t>(line.outputEnd));
    }
    inputAt = line.inputEnd;
    outputAt = line.outputEnd;
    if (row.kind != TraceKind::kReference) continue;
    EXPECT_EQ(row.windowPos,
              std::strtol(line.text.substr(line.text.size() - 5, 4).c_str(), nullptr, 16));
    // The source is the latest output byte that wrote the named cell (4078 + offset = cell,
    // modulo 4096), at most 4096 back; before output 0 is a cell never written.
    EXPECT_GE(row.source, row.outOffset - 4096);
    EXPECT_LT(row.source, row.outOffset);
    EXPECT_EQ(((4078 + row.source) % 4096 + 4096) % 4096, row.windowPos);
    EXPECT_EQ(row.overlap, row.source + row.outLength > row.outOffset);
    for (std::int64_t k = 0; k < row.outLength; ++k) {
      const std::int64_t from = row.source + k;
      const char expected = from < 0 ? '\0' : model.output[static_cast<std::size_t>(from)];
      EXPECT_EQ(model.output[static_cast<std::size_t>(row.outOffset + k)], expected)
          << "byte " << k << " is not a copy of output " << from;
    }
  }
}

void ExpectSummaryOfTheModel(const std::string& input, const StreamSummary& summary) {
  const testing_support::Decoded model = testing_support::DecodeModel(input);
  EXPECT_EQ(summary.compressedSize, static_cast<std::int64_t>(input.size()));
  EXPECT_EQ(summary.decodedSize, static_cast<std::int64_t>(model.output.size()));
  std::int64_t counts[3] = {0, 0, 0};
  for (const testing_support::TraceLine& line : model.lines) {
    if (line.kind == LineKind::kGroup) ++counts[0];
    if (line.kind == LineKind::kLiteral) ++counts[1];
    if (line.kind == LineKind::kReference) ++counts[2];
  }
  EXPECT_EQ(summary.groups, counts[0]);
  EXPECT_EQ(summary.literals, counts[1]);
  EXPECT_EQ(summary.references, counts[2]);
  EXPECT_EQ(summary.hasHeader, !model.shortHeader);
  if (model.shortHeader) {
    EXPECT_EQ(summary.ending, StreamEnding::kShortHeader);
    return;
  }
  EXPECT_EQ(summary.header,
            static_cast<std::uint32_t>(static_cast<std::uint8_t>(input[0])) |
                static_cast<std::uint32_t>(static_cast<std::uint8_t>(input[1])) << 8 |
                static_cast<std::uint32_t>(static_cast<std::uint8_t>(input[2])) << 16 |
                static_cast<std::uint32_t>(static_cast<std::uint8_t>(input[3])) << 24);
  if (model.cut) {
    EXPECT_EQ(summary.ending, StreamEnding::kCut);
    // Where the last whole item ended.
    EXPECT_EQ(summary.cutOffset,
              static_cast<std::int64_t>(model.lines[model.lines.size() - 2].inputEnd));
  } else {
    const std::size_t unread = input.size() - model.inputEnd;
    EXPECT_EQ(summary.ending, unread == 0 ? StreamEnding::kClean : StreamEnding::kTail);
    EXPECT_EQ(summary.tailBytes, static_cast<std::int64_t>(unread));
  }
}

// Everything the library gives for input, checked against the model.
void ExpectAllOfTheModel(const std::string& input) {
  ITokenCursor cursor(Data(input), input.size());
  ExpectRowsOfTheModel(input, AllRows(cursor));
  ExpectSummaryOfTheModel(input, SummarizeBytes(Data(input), input.size()));

  const testing_support::Decoded model = testing_support::DecodeModel(input);
  std::vector<std::uint8_t> output = {1, 2, 3};
  EXPECT_EQ(DecodeBytes(Data(input), input.size(), output),
            model.shortHeader ? DecodeOutcome::kShortHeader : DecodeOutcome::kDone);
  EXPECT_EQ(std::string(output.begin(), output.end()), model.output);
  std::string text = "old";
  EXPECT_EQ(LogTextOf(Data(input), input.size(), text), !model.shortHeader);
  EXPECT_EQ(text, model.Trace());
}

class TokenRowsOfEdgeCases : public ::testing::TestWithParam<view_test::NamedInput> {};

TEST_P(TokenRowsOfEdgeCases, AreThoseOfTheModel) {
  ExpectAllOfTheModel(testing_support::AsString(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(Inputs, TokenRowsOfEdgeCases, ::testing::ValuesIn(view_test::Inputs()),
                         [](const auto& test) { return view_test::Identifier(test.param.name); });

// Packed inputs of each kind the sweeps make, of sizes about the window's wrap points.
std::vector<std::string> PackedInputs() {
  std::vector<std::string> packed;
  testing_support::Rng rng(0x7011);
  for (const auto kind : {testing_support::InputKind::kText, testing_support::InputKind::kBinary,
                          testing_support::InputKind::kRuns, testing_support::InputKind::kRandom}) {
    for (const std::size_t size : {0u, 8u, 10u, 75u, 4078u, 4115u, 9000u, 70000u}) {
      const std::string input = testing_support::MakeInput(kind, size, rng);
      const pack::PackResult result =
          pack::Pack(std::vector<std::uint8_t>(input.begin(), input.end()));
      EXPECT_TRUE(result.Ok()) << result.Message();
      packed.emplace_back(result.bytes.begin(), result.bytes.end());
    }
  }
  return packed;
}

TEST(TokenRows, OfPackedInputsAreThoseOfTheModel) {
  for (const std::string& input : PackedInputs()) {
    SCOPED_TRACE(std::to_string(input.size()) + " packed bytes");
    ExpectAllOfTheModel(input);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(TokenRows, OfEveryTruncationAreThoseOfTheModel) {
  testing_support::Rng rng(0x7012);
  const std::string input =
      testing_support::MakeInput(testing_support::InputKind::kBinary, 900, rng);
  const pack::PackResult packed = pack::Pack(std::vector<std::uint8_t>(input.begin(), input.end()));
  ASSERT_TRUE(packed.Ok()) << packed.Message();
  const std::string whole(packed.bytes.begin(), packed.bytes.end());
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length));
    ExpectAllOfTheModel(whole.substr(0, length));
    if (::testing::Test::HasFailure()) return;
  }
}

// Pieces as small as a byte, of sizes that fall on every offset inside a group, must give what
// the bytes in memory give: the look-ahead that finds 9 bytes for a group reads across them.
TEST(TokenRows, FromASourceInPiecesAreThoseFromMemory) {
  std::vector<std::string> inputs = PackedInputs();
  for (const auto& named : view_test::Inputs())
    inputs.push_back(testing_support::AsString(named.bytes));
  for (const std::string& input : inputs) {
    SCOPED_TRACE(std::to_string(input.size()) + " bytes");
    ITokenCursor memory(Data(input), input.size());
    const std::vector<TokenRow> expected = AllRows(memory);
    for (const auto& pieces : std::vector<std::vector<std::size_t>>{{1}, {3, 1, 7}, {4096, 13}}) {
      PieceSource source(input, pieces);
      ITokenCursor cursor(source);
      const std::vector<TokenRow> rows = AllRows(cursor);
      ASSERT_EQ(rows.size(), expected.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(TextOf(rows[i]), TextOf(expected[i]));
        EXPECT_EQ(rows[i].inOffset, expected[i].inOffset);
        EXPECT_EQ(std::string(rows[i].inBytes, rows[i].inBytes + rows[i].inCount),
                  std::string(expected[i].inBytes, expected[i].inBytes + expected[i].inCount));
        EXPECT_EQ(rows[i].outOffset, expected[i].outOffset);
        EXPECT_EQ(rows[i].source, expected[i].source);
      }
      PieceSource again(input, pieces);
      const StreamSummary summary = SummarizeStream(again);
      ExpectSummaryOfTheModel(input, summary);
    }
  }
}

// A source that fails is not taken for one that ends: the failure comes out, at any offset, as
// it was thrown, so that a file's error still names the file and gives the reason.
TEST(TokenRows, AFailingSourceThrows) {
  const std::string input = PackedInputs().back();
  for (const std::size_t failAt : std::vector<std::size_t>{0, 3, 4, 13, 5000, input.size() - 1}) {
    SCOPED_TRACE("fails after " + std::to_string(failAt));
    PieceSource source(input, {4096}, failAt);
    EXPECT_THROW(SummarizeStream(source), IException);
    PieceSource again(input, {4096}, failAt);
    ITokenCursor cursor(again);
    EXPECT_THROW(AllRows(cursor), IException);
    const auto expectFileError = [](const std::function<void()>& decode) {
      try {
        decode();
        ADD_FAILURE() << "a file that fails was taken for one that ends";
      } catch (const IFileError& error) {
        EXPECT_EQ(error.GetKind(), IFileError::Kind::kChanged);
        EXPECT_EQ(error.Path(), "in.qlx");
      }
    };
    PieceSource file(input, {4096}, failAt, true);
    expectFileError([&] { SummarizeStream(file); });
    PieceSource fileAgain(input, {4096}, failAt, true);
    ITokenCursor fileCursor(fileAgain);
    expectFileError([&] { AllRows(fileCursor); });
  }
  PieceSource whole(input, {4096}, input.size());
  EXPECT_NO_THROW(SummarizeStream(whole));
}

// Copies whose source is known by hand: the row's output offset and length, its source and
// whether it overlaps its own output.
TEST(TokenRows, KnownCopiesHaveTheirSources) {
  struct KnownCopy {
    const char* input;
    std::size_t row;
    std::int64_t outOffset;
    std::int32_t length;
    std::int64_t source;
    bool overlap;
  };
  const KnownCopy copies[] = {
      // The worked example's second token writes output 1-3 from output 0-2.
      {"worked example", 3, 1, 3, 0, true},
      // Cells 4090-4095 and 0-11 are output 12-29: one run across the window's end.
      {"copy wrapping past cell 4095", 47, 40, 18, 12, false},
      {"copies of never-written cells", 2, 0, 5, -4078, false},
      // 8 never-written cells, then output 0 on, which the copy itself writes.
      {"copies of never-written cells", 5, 7, 18, -8, true},
      // The first reference of a stream from the cell at the write position: 4096 back.
      {"cut inside a reference", 2, 0, 3, -4096, false},
  };
  for (const KnownCopy& copy : copies) {
    SCOPED_TRACE(std::string(copy.input) + ", row " + std::to_string(copy.row));
    std::string input;
    for (const auto& named : view_test::Inputs()) {
      if (std::string(named.name) == copy.input) input = testing_support::AsString(named.bytes);
    }
    ITokenCursor cursor(Data(input), input.size());
    const std::vector<TokenRow> rows = AllRows(cursor);
    ASSERT_LT(copy.row, rows.size());
    const TokenRow& row = rows[copy.row];
    ASSERT_EQ(row.kind, TraceKind::kReference);
    EXPECT_EQ(row.outOffset, copy.outOffset);
    EXPECT_EQ(row.outLength, copy.length);
    EXPECT_EQ(row.source, copy.source);
    EXPECT_EQ(row.overlap, copy.overlap);
  }
}

// Rows whose fields are known by hand: the worked example's copy of its own output, a copy of
// never-written cells, and a cut reference whose first byte was read.
TEST(TokenRows, KnownRows) {
  const std::string example = testing_support::AsString(view_test::WorkedExample());
  ITokenCursor cursor(Data(example), example.size());
  const std::vector<TokenRow> rows = AllRows(cursor);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(std::string(rows[0].inBytes, rows[0].inBytes + 4), std::string("\x10\0\0\0", 4));
  EXPECT_EQ(TextOf(rows[0]), "header = 00000010");
  EXPECT_EQ(rows[1].outOffset, 0);
  EXPECT_EQ(TextOf(rows[3]), "EE F0 (len = 03, offset = 0FEE)");
  EXPECT_EQ(rows[3].inOffset, 6);
  EXPECT_EQ(rows[3].outOffset, 1);
  EXPECT_EQ(rows[3].windowPos, 0xFEE);
  EXPECT_EQ(rows[3].source, 0);
  EXPECT_TRUE(rows[3].overlap);

  // A first reference from cell 0, which the write position reaches only after 18 bytes.
  const std::string zeros =
      testing_support::Bytes({0, 0, 0, 0, 0x00, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE});
  ITokenCursor zeroCursor(Data(zeros), zeros.size());
  const std::vector<TokenRow> zeroRows = AllRows(zeroCursor);
  ASSERT_GE(zeroRows.size(), 3u);
  EXPECT_EQ(zeroRows[2].source, -4078);
  EXPECT_FALSE(zeroRows[2].overlap);
  const TokenRow& cut = zeroRows.back();
  ASSERT_EQ(cut.kind, TraceKind::kEof);
  EXPECT_EQ(cut.inOffset, 15);
  EXPECT_EQ(cut.inCount, 1);
  EXPECT_EQ(cut.inBytes[0], 0xEE);
}

}  // namespace
