// What the report states beside its input, against the reference model: every figure the page
// checks its own decode by, over inputs that cover every ending and every kind of copy; the text
// hash joins as the page relies on; and the page is written whole, inline, and in small chunks.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/Model.h"
#include "tests/view/ViewTestSupport.h"
#include "view/IReportSink.h"
#include "view/ITokenTable.h"
#include "view/Report.h"
#include "view/ReportData.h"

namespace {

namespace rd = report_data;

std::uint32_t HashOf(const std::string& text) {
  rd::TextHash hash;
  hash.Add(text);
  return hash.Value();
}

// A report kept whole, with the size of its largest chunk.
class StringSink : public IReportSink {
 public:
  void Write(const char* data, std::size_t size) override {
    page.append(data, size);
    largest = std::max(largest, size);
  }
  std::string page;
  std::size_t largest = 0;
};

std::string PageOf(const std::vector<std::uint8_t>& input, const std::string& name,
                   std::size_t* largest = nullptr) {
  StringSink sink;
  RenderReport(rd::Summarize(input), input, name, sink);
  if (largest != nullptr) *largest = sink.largest;
  return sink.page;
}

class DigestTest : public ::testing::TestWithParam<view_test::NamedInput> {};

TEST_P(DigestTest, HasTheModelsFigures) {
  const std::vector<std::uint8_t>& input = GetParam().bytes;
  const testing_support::Decoded model =
      testing_support::DecodeModel(testing_support::AsString(input));
  const rd::Digest digest = rd::Summarize(input);

  EXPECT_EQ(digest.inputSize, static_cast<std::int64_t>(input.size()));
  EXPECT_EQ(digest.hasHeader, !model.shortHeader);
  EXPECT_EQ(digest.outputSize, static_cast<std::int64_t>(model.output.size()));
  EXPECT_EQ(digest.outputHash,
            rd::Fnv1a(std::vector<std::uint8_t>(model.output.begin(), model.output.end())));
  EXPECT_EQ(digest.items, static_cast<std::int64_t>(model.lines.size()));
  const std::string trace = model.Trace();
  EXPECT_EQ(digest.traceBytes, static_cast<std::int64_t>(trace.size()));
  EXPECT_EQ(digest.traceHash, HashOf(trace));

  std::int64_t counts[5] = {};
  for (const auto& line : model.lines) ++counts[static_cast<int>(line.kind)];
  EXPECT_EQ(digest.groups, counts[static_cast<int>(testing_support::LineKind::kGroup)]);
  EXPECT_EQ(digest.literals, counts[static_cast<int>(testing_support::LineKind::kLiteral)]);
  EXPECT_EQ(digest.references, counts[static_cast<int>(testing_support::LineKind::kReference)]);

  // The table's items name the references that read never-written cells.
  std::int64_t zeroReferences = 0;
  const ITokenTable table = ITokenTable::Build(input);
  for (const TraceItem& item : table.Items()) {
    zeroReferences += item.ZeroCells() > 0;
  }
  EXPECT_EQ(digest.zeroReferences, zeroReferences);

  const auto unread = static_cast<std::int64_t>(input.size() - model.inputEnd);
  if (model.shortHeader) {
    EXPECT_EQ(digest.end, StreamEnd::kShortHeader);
  } else if (model.cut) {
    EXPECT_EQ(digest.end, StreamEnd::kCut);
    EXPECT_EQ(digest.cutItem + 1, digest.items) << "### EOF is the last line";
    EXPECT_EQ(digest.cutInput + digest.cutRead, digest.inputSize);
    EXPECT_EQ(digest.cutOutput, digest.outputSize);
  } else {
    EXPECT_EQ(digest.end, unread > 0 ? StreamEnd::kTail : StreamEnd::kClean);
  }
  EXPECT_EQ(digest.tailBytes, model.cut || model.shortHeader ? 0 : unread);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DigestTest, ::testing::ValuesIn(view_test::Inputs()),
                         [](const auto& test) { return view_test::Identifier(test.param.name); });

TEST(DigestCut, NamesTheCutTokenAndTheBytesReadOfIt) {
  // Flags 0x00; the fifth reference has only its first byte, at input 13.
  const rd::Digest digest = rd::Summarize(testing_support::ByteVectorOf(
      {0x04, 0, 0, 0, 0x00, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE}));
  EXPECT_EQ(digest.end, StreamEnd::kCut);
  EXPECT_EQ(digest.cutItem, 6);
  EXPECT_EQ(digest.cutInput, 13);
  EXPECT_EQ(digest.cutRead, 1);
  EXPECT_EQ(digest.cutOutput, 12);
  EXPECT_EQ(digest.header, 4u);
}

TEST(TextHash, JoinsAsThePageJoinsLines) {
  const std::string lines[] = {"", "00000004: FD\r\n", "\tEE F0 (len = 03, offset = 0FEE)\r\n",
                               "\t\xFF\x80 high bytes\r\n"};
  for (const std::string& a : lines) {
    for (const std::string& b : lines) {
      std::uint32_t power = 1;
      for (std::size_t k = 0; k < b.size(); ++k) power *= rd::kTextHashBase;
      EXPECT_EQ(HashOf(a + b), HashOf(a) * power + HashOf(b)) << a << "|" << b;
    }
  }
  // Any one byte changed changes the hash.
  EXPECT_NE(HashOf("\tA (41)\r\n"), HashOf("\tB (41)\r\n"));
  EXPECT_NE(HashOf("00000004: FD\r\n"), HashOf("00000004: FE\r\n"));
}

TEST(Report, IsOnePageWithEverythingInline) {
  const std::vector<std::uint8_t> input = view_test::WorkedExample();
  const std::string page = PageOf(input, "in</script>.qlx");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("</html>"), std::string::npos);
  for (const char* marker : {"<!--quorlex:", "src=", "href=", "@import", "url("}) {
    EXPECT_EQ(page.find(marker), std::string::npos) << marker;
  }
  // The name is data, never markup.
  EXPECT_EQ(page.find("in</script>"), std::string::npos);
  EXPECT_NE(page.find("in\\u003c/script\\u003e.qlx"), std::string::npos);
  EXPECT_NE(page.find(">" + Base64(input.data(), input.size()) + "<"), std::string::npos);
}

TEST(Report, IsWrittenInSmallChunksThatJoinIntoTheWholeInput) {
  // Just past several base64 chunks, and not a multiple of 3.
  std::vector<std::uint8_t> input(3 * 16384 * 4 + 2);
  for (std::size_t k = 0; k < input.size(); ++k) input[k] = static_cast<std::uint8_t>(k * 7 + 1);
  std::size_t largest = 0;
  const std::string page = PageOf(input, "in.qlx", &largest);
  EXPECT_NE(page.find(Base64(input.data(), input.size())), std::string::npos);
  // No chunk holds the page whole: the largest is the script, the style or a chunk of input.
  EXPECT_LT(largest, page.size() / 2);
  EXPECT_LE(largest, std::size_t{256} << 10);
}

TEST(Report, Base64AndJsonStringsAreStandard) {
  const auto base64 = [](std::initializer_list<int> values) {
    const std::vector<std::uint8_t> bytes = testing_support::ByteVectorOf(values);
    return Base64(bytes.data(), bytes.size());
  };
  EXPECT_EQ(base64({}), "");
  EXPECT_EQ(base64({'M'}), "TQ==");
  EXPECT_EQ(base64({'M', 'a'}), "TWE=");
  EXPECT_EQ(base64({'M', 'a', 'n'}), "TWFu");
  EXPECT_EQ(base64({0xFB, 0xFF}), "+/8=");
  EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "a\\\"b\\\\c\\u000a\\u0001");
  EXPECT_EQ(JsonString("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(JsonString("bad \xC3 \xFF \xC0\x80"), "bad \\ufffd \\ufffd \\ufffd\\ufffd");
  EXPECT_EQ(rd::Fnv1a({}), 2166136261u);
  EXPECT_EQ(rd::Fnv1a(testing_support::ByteVectorOf({'a'})), 0xE40C292Cu);
}

}  // namespace
