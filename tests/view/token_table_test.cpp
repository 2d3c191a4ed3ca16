// The token table against the reference model of the test kit: every item's line, its input and
// output offsets, each reference's source range, and how the stream ends, over inputs that cover
// every ending and every kind of copy; then the figures of a few inputs whose answers are known.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/Model.h"
#include "tests/view/ViewTestSupport.h"
#include "view/ITokenTable.h"

namespace {

using testing_support::ByteVectorOf;

ITokenTable TableOf(const std::vector<std::uint8_t>& input) { return ITokenTable::Build(input); }

// The item the model line stands for.
ItemKind KindOf(testing_support::LineKind kind) {
  switch (kind) {
    case testing_support::LineKind::kHeader:
      return ItemKind::kHeader;
    case testing_support::LineKind::kGroup:
      return ItemKind::kGroup;
    case testing_support::LineKind::kLiteral:
      return ItemKind::kLiteral;
    case testing_support::LineKind::kReference:
      return ItemKind::kReference;
    case testing_support::LineKind::kEof:
      break;
  }
  return ItemKind::kCut;
}

// The window position a model reference line names ("offset = XXXX)" at its end).
int PositionIn(const std::string& line) {
  return static_cast<int>(std::strtol(line.substr(line.size() - 5, 4).c_str(), nullptr, 16));
}

class TokenTableTest : public ::testing::TestWithParam<view_test::NamedInput> {};

TEST_P(TokenTableTest, MatchesTheModelItemByItem) {
  const std::vector<std::uint8_t>& input = GetParam().bytes;
  const testing_support::Decoded model =
      testing_support::DecodeModel(testing_support::AsString(input));
  const ITokenTable table = TableOf(input);

  ASSERT_EQ(table.Items().size(), model.lines.size());
  EXPECT_EQ(std::string(table.Output().begin(), table.Output().end()), model.output);
  std::size_t inputAt = 0;
  std::size_t outputAt = 0;
  for (std::size_t i = 0; i < model.lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + model.lines[i].text);
    const testing_support::TraceLine& line = model.lines[i];
    const TraceItem& item = table.Items()[i];
    EXPECT_EQ(table.LineOf(item), line.text);
    EXPECT_EQ(item.kind, KindOf(line.kind));
    // Each item starts where the one before it ended, in the input and in the output.
    EXPECT_EQ(item.inputOffset, static_cast<std::int64_t>(inputAt));
    EXPECT_EQ(item.inputOffset + item.inputLength, static_cast<std::int64_t>(line.inputEnd));
    EXPECT_EQ(item.outputOffset, static_cast<std::int64_t>(outputAt));
    EXPECT_EQ(item.outputOffset + item.outputLength, static_cast<std::int64_t>(line.outputEnd));
    inputAt = line.inputEnd;
    outputAt = line.outputEnd;
    if (item.kind != ItemKind::kReference) {
      EXPECT_EQ(item.distance, 0);
      continue;
    }
    // The source is the latest output byte that wrote the named cell (4078 + offset = cell,
    // modulo 4096), at most 4096 back; a negative offset is a cell never written.
    const std::int64_t start = item.SourceStart();
    EXPECT_GE(start, item.outputOffset - 4096);
    EXPECT_LT(start, item.outputOffset);
    EXPECT_EQ(((4078 + start) % 4096 + 4096) % 4096, PositionIn(line.text));
    EXPECT_EQ(item.Overlaps(), start + item.outputLength > item.outputOffset);
    std::int32_t zeros = 0;
    for (std::int32_t k = 0; k < item.outputLength; ++k) {
      const std::int64_t from = start + k;
      if (from < 0) ++zeros;
      const char expected = from < 0 ? '\0' : model.output[static_cast<std::size_t>(from)];
      EXPECT_EQ(model.output[static_cast<std::size_t>(item.outputOffset + k)], expected)
          << "byte " << k << " is not a copy of output " << from;
    }
    EXPECT_EQ(item.ZeroCells(), zeros);
  }
}

TEST_P(TokenTableTest, EndsAsTheModelEnds) {
  const std::vector<std::uint8_t>& input = GetParam().bytes;
  const testing_support::Decoded model =
      testing_support::DecodeModel(testing_support::AsString(input));
  const ITokenTable table = TableOf(input);

  EXPECT_EQ(table.InputSize(), static_cast<std::int64_t>(input.size()));
  std::int64_t groups = 0;
  std::int64_t literals = 0;
  std::int64_t references = 0;
  for (const testing_support::TraceLine& line : model.lines) {
    groups += line.kind == testing_support::LineKind::kGroup;
    literals += line.kind == testing_support::LineKind::kLiteral;
    references += line.kind == testing_support::LineKind::kReference;
  }
  EXPECT_EQ(table.Groups(), groups);
  EXPECT_EQ(table.Literals(), literals);
  EXPECT_EQ(table.References(), references);

  const auto unread = static_cast<std::int64_t>(input.size() - model.inputEnd);
  if (model.shortHeader) {
    EXPECT_EQ(table.End(), StreamEnd::kShortHeader);
  } else if (model.cut) {
    EXPECT_EQ(table.End(), StreamEnd::kCut);
    ASSERT_FALSE(table.Items().empty());
    const TraceItem& cut = table.Items().back();
    EXPECT_EQ(cut.kind, ItemKind::kCut);
    EXPECT_EQ(cut.inputOffset + cut.inputLength, table.InputSize());
  } else {
    EXPECT_EQ(table.End(), unread > 0 ? StreamEnd::kTail : StreamEnd::kClean);
  }
  EXPECT_EQ(table.TailBytes(), model.cut || model.shortHeader ? 0 : unread);
}

INSTANTIATE_TEST_SUITE_P(Inputs, TokenTableTest, ::testing::ValuesIn(view_test::Inputs()),
                         [](const auto& test) { return view_test::Identifier(test.param.name); });

// Copies whose source is known by hand: offset, length, source start, zero cells, overlap.
struct KnownCopy {
  const char* input;
  std::size_t item;
  std::int64_t outputOffset;
  std::int32_t length;
  std::int64_t sourceStart;
  std::int32_t zeroCells;
  bool overlaps;
};

TEST(TokenTableKnownCopies, HaveTheirSourceRanges) {
  const KnownCopy copies[] = {
      // The worked example's second token writes output 1-3 from output 0-2.
      {"worked example", 3, 1, 3, 0, 0, true},
      // Cells 4090-4095 and 0-11 are output 12-29: one run across the window's end.
      {"copy wrapping past cell 4095", 47, 40, 18, 12, 0, false},
      {"copies of never-written cells", 2, 0, 5, -4078, 5, false},
      {"copies of never-written cells", 5, 7, 18, -8, 8, true},
      // The first reference of a stream from the cell at the write position: 4096 back.
      {"cut inside a reference", 2, 0, 3, -4096, 3, false},
  };
  for (const KnownCopy& copy : copies) {
    SCOPED_TRACE(std::string(copy.input) + ", line " + std::to_string(copy.item + 1));
    std::vector<std::uint8_t> input;
    for (const auto& named : view_test::Inputs()) {
      if (std::string(named.name) == copy.input) input = named.bytes;
    }
    const ITokenTable table = TableOf(input);
    ASSERT_LT(copy.item, table.Items().size());
    const TraceItem& item = table.Items()[copy.item];
    ASSERT_EQ(item.kind, ItemKind::kReference);
    EXPECT_EQ(item.outputOffset, copy.outputOffset);
    EXPECT_EQ(item.outputLength, copy.length);
    EXPECT_EQ(item.SourceStart(), copy.sourceStart);
    EXPECT_EQ(item.ZeroCells(), copy.zeroCells);
    EXPECT_EQ(item.Overlaps(), copy.overlaps);
  }
}

TEST(TokenTableEnds, CutAndTailAreWhereTheInputSays) {
  // The cut reference had its first byte read; the cut literal none.
  const ITokenTable cutReference = TableOf(
      ByteVectorOf({0x04, 0, 0, 0, 0x00, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE}));
  ASSERT_EQ(cutReference.End(), StreamEnd::kCut);
  EXPECT_EQ(cutReference.Items().back().inputOffset, 13);
  EXPECT_EQ(cutReference.Items().back().inputLength, 1);
  EXPECT_EQ(cutReference.Items().back().outputOffset, 12);
  EXPECT_EQ(cutReference.LineOf(cutReference.Items().back()), "\t### EOF");

  const ITokenTable tail =
      TableOf(ByteVectorOf({0x04, 0, 0, 0, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 1, 2, 3}));
  EXPECT_EQ(tail.End(), StreamEnd::kTail);
  EXPECT_EQ(tail.TailBytes(), 3);
  EXPECT_EQ(tail.Header(), 4u);

  const ITokenTable shortHeader = TableOf(ByteVectorOf({1, 2, 3}));
  EXPECT_EQ(shortHeader.End(), StreamEnd::kShortHeader);
  EXPECT_TRUE(shortHeader.Items().empty());
  EXPECT_TRUE(shortHeader.Output().empty());
}

}  // namespace
