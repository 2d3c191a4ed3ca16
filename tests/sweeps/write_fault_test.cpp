// An output that fails at every byte position in turn. In-process, Decode writes to a stream that
// takes only its first k bytes, for every k up to the whole output of a packed file with literals
// and references of every length; through the built quorlex, the always-full device, seen at a
// file of the test's, fails the very first write. Either way the output holds exactly the bytes
// produced before the failure, the trace ends with the failing token's line and "### EOF", and no
// further group is read.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "log/Log.h"
#include "tests/support/Files.h"
#include "tests/support/Inputs.h"
#include "tests/support/LogTail.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/Model.h"
#include "tests/support/ProgramPaths.h"
#include "tests/support/RunDir.h"
#include "tests/sweeps/SweepSupport.h"
#include "tool/Decoder.h"
#include "tool/ILogTrace.h"

using sweeps::SameBytes;
using testing_support::Bytes;
using testing_support::Decoded;
using testing_support::InputKind;

namespace {

TEST(WriteFault, EveryByteThroughDecode) {
  // Prose with runs of growing length between the sentences, so the packer uses references of
  // every length, many of them overlapping their own output.
  testing_support::Rng rng(0xFA17);
  std::string input;
  for (std::size_t run = 4; run <= 24; ++run) {
    input += testing_support::MakeInput(InputKind::kText, 48, rng);
    input.append(run, static_cast<char>('a' + run));
  }
  std::string packed;
  std::string error;
  ASSERT_TRUE(sweeps::PackInput(input, packed, error)) << error;
  const Decoded model = testing_support::DecodeModel(packed);
  ASSERT_TRUE(SameBytes(input, model.output));
  std::array<bool, 19> lengthSeen{};
  bool literalSeen = false;
  for (const testing_support::TraceLine& line : model.lines) {
    lengthSeen[line.referenceLength] = true;
    literalSeen = literalSeen || line.kind == testing_support::LineKind::kLiteral;
  }
  ASSERT_TRUE(literalSeen);
  for (std::size_t length = 3; length <= 18; ++length) {
    ASSERT_TRUE(lengthSeen[length]) << "the fixture has no reference of length " << length;
  }

  testing_support::ResetLogDepth();
  for (std::size_t limit = 0; limit <= input.size(); ++limit) {
    SCOPED_TRACE("output fails after " + std::to_string(limit) + " of " +
                 std::to_string(input.size()) + " bytes");
    testing_support::MemoryStream in(packed);
    testing_support::MemoryStream out("", static_cast<std::int64_t>(limit));
    const testing_support::LogTail tail;
    ILogTrace trace;
    const DecodeOutcome outcome = Decode(in, out, trace);
    // A line of our own shows the depth the decode left behind.
    LogMessage("after");
    const Decoded expected = testing_support::DecodeModel(packed, limit);
    EXPECT_EQ(expected.writeFailed, limit < input.size());
    EXPECT_EQ(outcome, expected.writeFailed ? DecodeOutcome::kWriteFailed : DecodeOutcome::kDone);
    EXPECT_TRUE(SameBytes(expected.Trace() + "after\r\n", tail.Appended())) << "trace";
    EXPECT_TRUE(SameBytes(expected.output, out.Bytes())) << "output";
    EXPECT_EQ(static_cast<std::size_t>(in.GetOffset()), expected.inputEnd);
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("%zu write-fault positions through Decode (%zu packed bytes, %zu trace lines)\n",
              input.size() + 1, packed.size(), model.lines.size());
}

// An input for the full device, and whether a write is attempted at all.
struct FullCase {
  const char* name;
  std::string input;
  bool writes;
};

TEST(WriteFault, FullDeviceThroughTheProgram) {
  const std::string whyNot = testing_support::WhyNoDevice("/dev/full");
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  const std::string header = Bytes({0x10, 0x00, 0x00, 0x00});
  std::string text;
  std::string error;
  testing_support::Rng rng(0xFA18);
  ASSERT_TRUE(
      sweeps::PackInput(testing_support::MakeInput(InputKind::kText, 2000, rng), text, error))
      << error;
  const std::vector<FullCase> cases = {
      {"first token a literal", header + Bytes({0xFF}) + "ABCDEFGH" + Bytes({0xFF}) + "IJKLMNOP",
       true},
      // Three zeros from cells never written; the first of them fails.
      {"first token a reference",
       header + Bytes({0x00, 0x00, 0x00, 0xEE, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00}),
       true},
      {"first token a reference of 18 bytes", header + Bytes({0xFE, 0x00, 0xFF}) + "1234567", true},
      // Four references fit before the input ends; the write fails before the cut is reached.
      {"group cut after its first token",
       header + Bytes({0x00, 0x00, 0x00, 0x01, 0x01, 0x02, 0x02, 0x03, 0x03}), true},
      {"a packed text", text, true},
      // Nothing is ever written, so the full device never shows.
      {"header only", header, false},
      {"a tail too short for a group", header + "12345678", false},
      {"no header", Bytes({0x10, 0x00}), false},
  };
  const std::string failure = "couldn't write output file (full)\r\n";
  for (const FullCase& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::RunDir dir;
    dir.Put("in.bin", c.input);
    testing_support::ProcessOptions options;
    options.devices = {{"/dev/full", dir.At("full").string()}};
    const auto result = dir.Run({"in.bin", "full"}, options);
    EXPECT_EQ(result.exitStatus, 0);
    const Decoded expected = testing_support::DecodeModel(c.input, 0);
    ASSERT_EQ(expected.writeFailed, c.writes);
    std::string console;
    if (expected.shortHeader) {
      console = "couldn't read header (in.bin)\r\n";
    } else if (expected.writeFailed) {
      console = failure;
    }
    EXPECT_EQ(result.stdoutBytes, console);
    EXPECT_TRUE(SameBytes(expected.Trace() + console, dir.Log())) << "debug.log";
  }
}

}  // namespace
