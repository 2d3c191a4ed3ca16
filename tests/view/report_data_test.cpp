// The table as the report embeds it: read back the way the page reads it, the arrays give every
// line, offset and distance of the table, on hosts of either byte order; line edits round-trip
// for every shape of change; and the page's pieces are in the report, with nothing fetched.

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "tests/view/ViewTestSupport.h"
#include "view/ITokenTable.h"
#include "view/Report.h"
#include "view/ReportData.h"

namespace {

namespace rd = report_data;

// What the page reads back from the arrays: each item's line, code and distance.
struct ReadBack {
  std::vector<std::string> lines;
  std::vector<std::uint8_t> codes;
  std::vector<int> distances;
};

ReadBack ReadArrays(const rd::Arrays& arrays, const ITokenTable& table,
                    const std::vector<std::uint8_t>& input) {
  ReadBack back;
  std::unordered_map<std::uint64_t, std::string> latestOfKey;
  std::unordered_map<std::uint8_t, std::string> latestOfCode;
  std::size_t at = 0;
  for (std::size_t i = 0; i < arrays.codes.size(); ++i) {
    const std::uint8_t raw = arrays.codes[i];
    const std::uint8_t code = raw & rd::kCodeMask;
    // The key needs the item's input bytes, whose offsets the table's own test checks.
    const std::uint64_t key = rd::KeyOf(table.Items()[i], input);
    std::string line;
    if ((raw & rd::kLineFollows) != 0) {
      std::string base;
      if (latestOfKey.count(key) != 0) {
        base = latestOfKey[key];
      } else if (latestOfCode.count(code) != 0) {
        base = latestOfCode[code];
      }
      const std::size_t length =
          (raw & rd::kLengthFollows) != 0
              ? static_cast<std::size_t>(rd::ReadVarint(arrays.lineEdits, at))
              : base.size();
      line = rd::ApplyLineEdit(base, length, arrays.lineEdits, at);
      if (key != rd::kNoKey) latestOfKey[key] = line;
      latestOfCode[code] = line;
    } else {
      line = latestOfKey.at(key);
    }
    back.lines.push_back(line);
    back.codes.push_back(code);
  }
  EXPECT_EQ(at, arrays.lineEdits.size()) << "line edits left over";
  for (std::size_t k = 0; k + 1 < arrays.distances.size(); k += 2) {
    back.distances.push_back(arrays.distances[k] | arrays.distances[k + 1] << 8);
  }
  return back;
}

class ReportDataTest : public ::testing::TestWithParam<view_test::NamedInput> {};

TEST_P(ReportDataTest, ArraysReadBackToTheTable) {
  const std::vector<std::uint8_t>& input = GetParam().bytes;
  const ITokenTable table = ITokenTable::Build(input);
  const rd::Arrays arrays = rd::Encode(table, input);
  const ReadBack back = ReadArrays(arrays, table, input);

  ASSERT_EQ(back.lines.size(), table.Items().size());
  std::vector<int> distances;
  for (std::size_t i = 0; i < table.Items().size(); ++i) {
    const TraceItem& item = table.Items()[i];
    EXPECT_EQ(back.lines[i], table.LineOf(item)) << "line " << i + 1;
    EXPECT_EQ(back.codes[i], rd::CodeOf(item)) << "line " << i + 1;
    if (item.kind == ItemKind::kReference) distances.push_back(item.distance);
  }
  EXPECT_EQ(back.distances, distances);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReportDataTest, ::testing::ValuesIn(view_test::Inputs()),
                         [](const auto& test) { return view_test::Identifier(test.param.name); });

TEST(ReportDataCodes, AreTheKindAndLengthOfEachItem) {
  const std::vector<std::uint8_t> input = view_test::WorkedExample();
  const rd::Arrays arrays = rd::Encode(ITokenTable::Build(input), input);
  std::vector<int> codes;
  for (const std::uint8_t raw : arrays.codes) codes.push_back(raw & rd::kCodeMask);
  EXPECT_EQ(codes, (std::vector<int>{rd::kHeaderCode, rd::kGroupCode, 1, 3, 1, 1, 1, 1, 1, 1}));
  // Distance 1, little-endian.
  EXPECT_EQ(arrays.distances, view_test::Bytes({1, 0}));
}

TEST(ReportDataLineEdits, RoundTripEveryShapeOfChange) {
  const struct {
    const char* base;
    const char* line;
  } cases[] = {
      {"", ""},
      {"", "header = 00000010"},
      {"00000004: FD", "00000004: FD"},
      {"00000004: FD", "0000000D: FD"},
      {"\tA (41)", "\t0A"},
      {"\t0A", "\tA (41)"},
      {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz012345678X"},
      {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"same prefix, longer", "same prefix"},
      {"x", "x and a great deal more than fifteen characters after it"},
  };
  for (const auto& edit : cases) {
    SCOPED_TRACE(std::string(edit.base) + " -> " + edit.line);
    std::vector<std::uint8_t> bytes;
    rd::AppendLineEdit(edit.base, edit.line, bytes);
    bytes.push_back(0x5A);  // the next record's first byte must not be read
    std::size_t at = 0;
    EXPECT_EQ(rd::ApplyLineEdit(edit.base, std::string(edit.line).size(), bytes, at), edit.line);
    EXPECT_EQ(at, bytes.size() - 1);
  }
}

TEST(ReportDataLineEdits, CostLittleForLinesThatDifferInAFewCharacters) {
  std::vector<std::uint8_t> bytes;
  rd::AppendLineEdit("0000A3EB: FF", "0000A3F4: FF", bytes);
  // One op, the two new characters, and one op that keeps the rest.
  EXPECT_EQ(bytes.size(), 4u);
}

TEST(ReportDataVarints, RoundTrip) {
  for (const std::uint64_t value : {0ull, 1ull, 127ull, 128ull, 300ull, 1ull << 40}) {
    std::vector<std::uint8_t> bytes;
    rd::AppendVarint(value, bytes);
    std::size_t at = 0;
    EXPECT_EQ(rd::ReadVarint(bytes, at), value);
    EXPECT_EQ(at, bytes.size());
  }
}

TEST(Report, IsOnePageWithEverythingInline) {
  const std::vector<std::uint8_t> input = view_test::WorkedExample();
  const std::string page = RenderReport(ITokenTable::Build(input), input, "in</script>.qlx");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  for (const char* marker : {"<!--quorlex:", "src=", "href=", "@import", "url("}) {
    EXPECT_EQ(page.find(marker), std::string::npos) << marker;
  }
  // The name is data, never markup.
  EXPECT_EQ(page.find("in</script>"), std::string::npos);
  EXPECT_NE(page.find("in\\u003c/script\\u003e.qlx"), std::string::npos);
  EXPECT_NE(page.find(Base64(input)), std::string::npos);
}

TEST(Report, Base64AndJsonStringsAreStandard) {
  EXPECT_EQ(Base64({}), "");
  EXPECT_EQ(Base64(view_test::Bytes({'M'})), "TQ==");
  EXPECT_EQ(Base64(view_test::Bytes({'M', 'a'})), "TWE=");
  EXPECT_EQ(Base64(view_test::Bytes({'M', 'a', 'n'})), "TWFu");
  EXPECT_EQ(Base64(view_test::Bytes({0xFB, 0xFF})), "+/8=");
  EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "a\\\"b\\\\c\\u000a\\u0001");
  EXPECT_EQ(JsonString("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(JsonString("bad \xC3 \xFF \xC0\x80"), "bad \\ufffd \\ufffd \\ufffd\\ufffd");
  EXPECT_EQ(Fnv1a({}), 2166136261u);
  EXPECT_EQ(Fnv1a(view_test::Bytes({'a'})), 0xE40C292Cu);
}

}  // namespace
