// An output that fails at every byte position in turn. In-process, Decode writes to a stream that
// takes only its first k bytes, for every k up to the whole output of a packed file with literals
// and references of every length; through the built quorlex, /dev/full fails the very first
// write. Either way the output holds exactly the bytes produced before the failure, the trace
// ends with the failing token's line and "### EOF", and no further group is read.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "log/Log.h"
#include "tests/evidence/EvidenceSupport.h"
#include "tests/evidence/Inputs.h"
#include "tests/evidence/Model.h"
#include "tests/support/Files.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/Process.h"
#include "tool/Decoder.h"
#include "tool/ILogTrace.h"

namespace fs = std::filesystem;
using evidence::InputKind;
using evidence::SameBytes;
using testing_support::ReadFileBytes;
using testing_support::RunProcess;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// The program under test, from the command line.
std::string quorlexBinary;
// The device that fails every write, or "none" on a platform without one.
std::string fullDevice;

// The bytes with the given values, 0 to 255 each.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

TEST(WriteFault, EveryByteThroughDecode) {
  // Prose with runs of growing length between the sentences, so the packer uses references of
  // every length, many of them overlapping their own output.
  evidence::Rng rng(0xFA17);
  std::string input;
  for (std::size_t run = 4; run <= 24; ++run) {
    input += evidence::MakeInput(InputKind::kText, 48, rng);
    input.append(run, static_cast<char>('a' + run));
  }
  std::string packed;
  std::string error;
  ASSERT_TRUE(evidence::PackInput(input, packed, error)) << error;
  const evidence::Decoded model = evidence::DecodeModel(packed);
  ASSERT_TRUE(SameBytes(input, model.output));
  std::array<bool, 19> lengthSeen{};
  bool literalSeen = false;
  for (const evidence::TraceLine& line : model.lines) {
    lengthSeen[line.referenceLength] = true;
    literalSeen = literalSeen || line.kind == evidence::LineKind::kLiteral;
  }
  ASSERT_TRUE(literalSeen);
  for (std::size_t length = 3; length <= 18; ++length) {
    ASSERT_TRUE(lengthSeen[length]) << "the fixture has no reference of length " << length;
  }

  evidence::ResetLogDepth();
  for (std::size_t limit = 0; limit <= input.size(); ++limit) {
    SCOPED_TRACE("output fails after " + std::to_string(limit) + " of " +
                 std::to_string(input.size()) + " bytes");
    testing_support::MemoryStream in(packed);
    testing_support::MemoryStream out("", static_cast<std::int64_t>(limit));
    const evidence::LogMark mark;
    ILogTrace trace;
    const DecodeOutcome outcome = Decode(in, out, trace);
    // A line of our own shows the depth the decode left behind.
    LogMessage("after");
    const evidence::WriteLimited expected = evidence::WithWriteLimit(model, limit);
    EXPECT_EQ(expected.failed, limit < input.size());
    EXPECT_EQ(outcome, expected.failed ? DecodeOutcome::kWriteFailed : DecodeOutcome::kDone);
    EXPECT_TRUE(SameBytes(expected.trace + "after\r\n", mark.Appended())) << "trace";
    EXPECT_TRUE(SameBytes(expected.output, out.Bytes())) << "output";
    EXPECT_EQ(static_cast<std::size_t>(in.GetOffset()), expected.inputEnd);
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("%zu write-fault positions through Decode (%zu packed bytes, %zu trace lines)\n",
              input.size() + 1, packed.size(), model.lines.size());
}

// An input for /dev/full, and whether a write is attempted at all.
struct FullCase {
  const char* name;
  std::string input;
  bool writes;
};

TEST(WriteFault, FullDeviceThroughTheProgram) {
  if (fullDevice == "none") GTEST_SKIP() << "Windows has no device that fails every write";
  if (!testing_support::Exists(fullDevice)) GTEST_SKIP() << "no " << fullDevice << " here";
  const std::string header = Bytes({0x10, 0x00, 0x00, 0x00});
  std::string text;
  std::string error;
  evidence::Rng rng(0xFA18);
  ASSERT_TRUE(evidence::PackInput(evidence::MakeInput(InputKind::kText, 2000, rng), text, error))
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
  const std::string failure = "couldn't write output file (" + fullDevice + ")\r\n";
  for (const FullCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    WriteFileBytes(dir / "in.bin", c.input);
    const auto result = RunProcess(quorlexBinary, {"in.bin", fullDevice}, dir.path().string());
    EXPECT_EQ(result.exitStatus, 0);
    const evidence::Decoded model = evidence::DecodeModel(c.input);
    const evidence::WriteLimited expected = evidence::WithWriteLimit(model, 0);
    ASSERT_EQ(expected.failed, c.writes);
    std::string console;
    if (model.shortHeader) {
      console = "couldn't read header (in.bin)\r\n";
    } else if (expected.failed) {
      console = failure;
    }
    EXPECT_EQ(result.stdoutBytes, console);
    const std::string trace = model.shortHeader ? "" : expected.trace;
    EXPECT_TRUE(SameBytes(trace + console, ReadFileBytes(dir / "debug.log"))) << "debug.log";
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: write_fault_tests [gtest options] path-to-quorlex full-device|none\n");
    return 2;
  }
  quorlexBinary = fs::absolute(argv[1]).string();
  fullDevice = argv[2];
  return RUN_ALL_TESTS();
}
