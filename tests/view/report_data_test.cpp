// What the report states beside its input, against the reference model: every figure the page
// checks its own decode by, over inputs that cover every ending and every kind of copy; the text
// hash joins as the page relies on; and the page is written whole, inline, and in small chunks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/Model.h"
#include "tests/view/ViewTestSupport.h"
#include "view/IReportSink.h"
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
class StringSink final : public IReportSink {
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
  const rd::Digest digest = rd::DigestOf(input);
  RenderReport({digest, input, name}, sink);
  if (largest != nullptr) *largest = sink.largest;
  return sink.page;
}

class DigestTest : public ::testing::TestWithParam<view_test::NamedInput> {};

// References of the model's trace whose first cell no output byte had reached: the window's
// cells are written from 4078 on, so cell p first holds output byte (p - 4078) mod 4096.
std::int64_t ZeroReferencesOf(const testing_support::Decoded& model) {
  std::int64_t count = 0;
  std::size_t outputAt = 0;
  for (const testing_support::TraceLine& line : model.lines) {
    if (line.kind == testing_support::LineKind::kReference) {
      // "offset = XXXX)" ends the line.
      const long position =
          std::strtol(line.text.substr(line.text.size() - 5, 4).c_str(), nullptr, 16);
      const auto firstWrite = static_cast<std::size_t>(((position - 4078) % 4096 + 4096) % 4096);
      count += firstWrite >= outputAt;
    }
    outputAt = line.outputEnd;
  }
  return count;
}

TEST_P(DigestTest, HasTheModelsFigures) {
  const std::vector<std::uint8_t>& input = GetParam().bytes;
  const testing_support::Decoded model =
      testing_support::DecodeModel(testing_support::AsString(input));
  const rd::Digest digest = rd::DigestOf(input);
  const StreamSummary& stream = digest.summary;

  EXPECT_EQ(stream.compressedSize, static_cast<std::int64_t>(input.size()));
  EXPECT_EQ(stream.hasHeader, !model.shortHeader);
  EXPECT_EQ(stream.decodedSize, static_cast<std::int64_t>(model.output.size()));
  EXPECT_EQ(digest.outputHash,
            rd::Fnv1a(std::vector<std::uint8_t>(model.output.begin(), model.output.end())));
  EXPECT_EQ(digest.items, static_cast<std::int64_t>(model.lines.size()));
  const std::string trace = model.Trace();
  EXPECT_EQ(digest.traceBytes, static_cast<std::int64_t>(trace.size()));
  EXPECT_EQ(digest.traceHash, HashOf(trace));

  std::int64_t counts[5] = {};
  for (const auto& line : model.lines) ++counts[static_cast<int>(line.kind)];
  EXPECT_EQ(stream.groups, counts[static_cast<int>(testing_support::LineKind::kGroup)]);
  EXPECT_EQ(stream.literals, counts[static_cast<int>(testing_support::LineKind::kLiteral)]);
  EXPECT_EQ(stream.references, counts[static_cast<int>(testing_support::LineKind::kReference)]);
  EXPECT_EQ(digest.zeroReferences, ZeroReferencesOf(model));

  const auto unread = static_cast<std::int64_t>(input.size() - model.inputEnd);
  if (model.shortHeader) {
    EXPECT_EQ(stream.ending, StreamEnding::kShortHeader);
  } else if (model.cut) {
    EXPECT_EQ(stream.ending, StreamEnding::kCut);
    EXPECT_EQ(digest.cut.kind, TraceKind::kEof);
    EXPECT_EQ(static_cast<std::int64_t>(digest.cut.line), digest.items)
        << "### EOF is the last line";
    EXPECT_EQ(digest.cut.inOffset, stream.cutOffset);
    EXPECT_EQ(digest.cut.inOffset + digest.cut.inCount, stream.compressedSize);
    EXPECT_EQ(digest.cut.outOffset, stream.decodedSize);
  } else {
    EXPECT_EQ(stream.ending, unread > 0 ? StreamEnding::kTail : StreamEnding::kClean);
  }
  EXPECT_EQ(stream.tailBytes, model.cut || model.shortHeader ? 0 : unread);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DigestTest, ::testing::ValuesIn(view_test::Inputs()),
                         [](const auto& test) { return view_test::Identifier(test.param.name); });

// Digests whose figures are known by hand, and the summary the page is given of each.
TEST(DigestOfKnownInputs, AreWhatTheInputsSay) {
  struct Known {
    const char* name;
    std::vector<std::uint8_t> input;
    // The page's summary holds each of these.
    std::vector<std::string> parts;
  };
  const Known known[] = {
      // Flags 0x00; the fifth reference has only its first byte, at input 13, on line 7.
      {"cut reference",
       testing_support::ByteVectorOf(
           {0x04, 0, 0, 0, 0x00, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE}),
       {R"("header":4,)",
        R"("end":{"kind":"cut","tail":0,"item":6,"input":13,"read":1,"output":12})",
        R"("input":{"name":"in.qlx","size":14,"base":0,"endsAtHeader":false,"beyond":0,)"
        R"("standardInput":false})",
        R"("references":4,)"}},
      {"tail",
       testing_support::ByteVectorOf(
           {0x04, 0, 0, 0, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 1, 2, 3}),
       {R"("header":4,)", R"("end":{"kind":"tail","tail":3})", R"("output":{"size":8,)",
        R"("groups":1,"literals":8,"references":0,"zeroReferences":0,)"}},
      {"short header",
       testing_support::ByteVectorOf({1, 2, 3}),
       {R"("header":null,)", R"("end":{"kind":"short-header","tail":0})",
        R"("trace":{"items":0,"bytes":0,"hash":0,)", R"("output":{"size":0,"fnv1a":2166136261})"}},
  };
  for (const Known& each : known) {
    SCOPED_TRACE(each.name);
    const std::string page = PageOf(each.input, "in.qlx");
    for (const std::string& part : each.parts) {
      EXPECT_NE(page.find(part), std::string::npos) << part;
    }
  }
  const rd::Digest cut = rd::DigestOf(known[0].input);
  EXPECT_EQ(cut.cut.line, 7u);
  EXPECT_EQ(cut.cut.inOffset, 13);
  EXPECT_EQ(cut.cut.inCount, 1);
  EXPECT_EQ(cut.cut.inBytes[0], 0xEE);
  EXPECT_EQ(cut.cut.outOffset, 12);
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
