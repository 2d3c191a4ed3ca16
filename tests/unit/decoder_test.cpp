// Decode over in-memory streams: an output that fails at every byte in turn, a short header, and
// an input that shrinks under the decoder.

#include "tool/Decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "log/Log.h"
#include "tests/support/Files.h"
#include "tests/support/LogTail.h"
#include "tests/support/MemoryStream.h"
#include "tool/ILogTrace.h"

namespace {

using testing_support::Bytes;
using testing_support::CrLfLines;
using testing_support::LogTail;
using testing_support::MemoryStream;

// Two groups. The first mixes literals, an overlapping copy and a copy of never-written window
// cells; the second is eight literals, so a decoder that goes on after a failed write shows.
const std::string kInput = Bytes({0x01, 0x02, 0x03, 0x04,  // header
                                  0xF5, 0x61, 0xEE, 0xF0, 0x0A, 0x00, 0x01, 0x62, 0x63, 0x20,
                                  0x64, 0xFF, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48});

const std::string kOutput = Bytes({0x61, 0x61, 0x61, 0x61, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x62, 0x63,
                                   0x20, 0x64, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48});

// The trace of each group and token of kInput, with where its bytes end in the input and in the
// output.
struct TraceItem {
  std::string line;
  std::int64_t inputEnd;
  std::size_t outputEnd;
  bool isToken;
};

const std::vector<TraceItem> kTrace = {
    {"header = 04030201", 4, 0, false},
    {"00000004: F5", 5, 0, false},
    {"\ta (61)", 6, 1, true},
    {"\tEE F0 (len = 03, offset = 0FEE)", 8, 4, true},
    {"\t0A", 9, 5, true},
    {"\t00 01 (len = 04, offset = 0000)", 11, 9, true},
    {"\tb (62)", 12, 10, true},
    {"\tc (63)", 13, 11, true},
    {"\t  (20)", 14, 12, true},
    {"\td (64)", 15, 13, true},
    {"0000000F: FF", 16, 13, false},
    {"\tA (41)", 17, 14, true},
    {"\tB (42)", 18, 15, true},
    {"\tC (43)", 19, 16, true},
    {"\tD (44)", 20, 17, true},
    {"\tE (45)", 21, 18, true},
    {"\tF (46)", 22, 19, true},
    {"\tG (47)", 23, 20, true},
    {"\tH (48)", 24, 21, true},
};

// Decodes at log depth 0 and leaves the depth at 0.
class Decoder : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetLogDepth(); }
  void TearDown() override { testing_support::ResetLogDepth(); }

  // What the decode added to the log; a line of our own after it shows the depth it left.
  static std::string TraceAfter(const LogTail& tail) {
    LogMessage("after");
    return tail.Appended();
  }
};

TEST_F(Decoder, DecodesBothGroups) {
  MemoryStream input(kInput);
  MemoryStream output;
  const LogTail tail;
  ILogTrace trace;
  EXPECT_EQ(Decode(input, output, trace), DecodeOutcome::kDone);
  std::string expected;
  for (const TraceItem& item : kTrace) expected += item.line + "\r\n";
  EXPECT_EQ(TraceAfter(tail), expected + "after\r\n");
  EXPECT_EQ(output.Bytes(), kOutput);
  EXPECT_EQ(input.GetOffset(), 24);
}

// The output takes only `limit` bytes: the write of the next byte fails inside its token.
class WriteFailure : public Decoder, public ::testing::WithParamInterface<int> {};

TEST_P(WriteFailure, StopsAfterTheFailingToken) {
  const auto limit = static_cast<std::size_t>(GetParam());
  MemoryStream input(kInput);
  MemoryStream output("", static_cast<std::int64_t>(limit));
  const LogTail tail;

  ILogTrace trace;
  EXPECT_EQ(Decode(input, output, trace), DecodeOutcome::kWriteFailed);

  std::string expected;
  std::int64_t inputEnd = 0;
  for (const TraceItem& item : kTrace) {
    expected += item.line + "\r\n";
    inputEnd = item.inputEnd;
    if (item.isToken && item.outputEnd > limit) break;
  }
  EXPECT_EQ(TraceAfter(tail), expected + "\t### EOF\r\nafter\r\n");
  EXPECT_EQ(output.Bytes(), kOutput.substr(0, limit));
  EXPECT_EQ(input.GetOffset(), inputEnd);
}

INSTANTIATE_TEST_SUITE_P(EveryByte, WriteFailure, ::testing::Range(0, 21));

TEST_F(Decoder, ShortHeaderLogsNothing) {
  for (std::size_t size = 0; size < 4; ++size) {
    SCOPED_TRACE(size);
    MemoryStream input(kInput.substr(0, size));
    MemoryStream output;
    const LogTail tail;
    ILogTrace trace;
    EXPECT_EQ(Decode(input, output, trace), DecodeOutcome::kShortHeader);
    EXPECT_EQ(tail.Appended(), "");
    EXPECT_EQ(output.Bytes(), "");
  }
}

// Data that ends at failAt although the length says more, like a file that shrank.
class ShrunkStream final : public MemoryStream {
 public:
  // Holds data; every read that would reach past failAt fails.
  ShrunkStream(const std::string& data, std::int64_t failAt)
      : MemoryStream(data), failAt_(failAt) {}

  void ReadBuf(void* buf, std::uint32_t length) override {
    if (streamOffset + length > failAt_) {
      throw EOFException(__FILE__, __LINE__, "ShrunkStream::ReadBuf: hit eof");
    }
    MemoryStream::ReadBuf(buf, length);
  }

 private:
  std::int64_t failAt_;
};

// Where the input stops, and the trace and output decoding it must leave.
struct ShrinkCase {
  const char* name;
  std::int64_t failAt;
  std::string trace;
  std::size_t produced;
};

// Names the case in test output.
void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.name; }

// Decodes kInput from a stream that shrank.
class Shrink : public Decoder, public ::testing::WithParamInterface<ShrinkCase> {};

TEST_P(Shrink, EndsAtTheFailingFlagByte) {
  const ShrinkCase& c = GetParam();
  ShrunkStream input(kInput, c.failAt);
  MemoryStream output;
  const LogTail tail;
  ILogTrace trace;
  EXPECT_EQ(Decode(input, output, trace), DecodeOutcome::kDone);
  EXPECT_EQ(TraceAfter(tail), c.trace + "after\r\n");
  EXPECT_EQ(output.Bytes(), kOutput.substr(0, c.produced));
  EXPECT_EQ(input.GetOffset(), c.failAt);
}

// The trace of the header and the whole first group of kInput.
const std::string kFirstGroupTrace = CrLfLines(
    {"header = 04030201", "00000004: F5", "\ta (61)", "\tEE F0 (len = 03, offset = 0FEE)", "\t0A",
     "\t00 01 (len = 04, offset = 0000)", "\tb (62)", "\tc (63)", "\t  (20)", "\td (64)"});

INSTANTIATE_TEST_SUITE_P(
    Cases, Shrink,
    ::testing::Values(
        // The flag byte of the second group cannot be read: one "### EOF", outside any group.
        ShrinkCase{"AtAFlagByte", 15, kFirstGroupTrace + "### EOF\r\n", 13},
        // A token cannot be read: its group ends, then the next flag byte fails at the same place.
        ShrinkCase{"AtAReference", 9,
                   CrLfLines({"header = 04030201", "00000004: F5", "\ta (61)",
                              "\tEE F0 (len = 03, offset = 0FEE)", "\t0A", "\t### EOF", "### EOF"}),
                   5},
        // Within a reference, its first byte stays consumed.
        ShrinkCase{"InsideAReference", 10,
                   CrLfLines({"header = 04030201", "00000004: F5", "\ta (61)",
                              "\tEE F0 (len = 03, offset = 0FEE)", "\t0A", "\t### EOF", "### EOF"}),
                   5}),
    [](const ::testing::TestParamInfo<ShrinkCase>& p) { return p.param.name; });

}  // namespace
