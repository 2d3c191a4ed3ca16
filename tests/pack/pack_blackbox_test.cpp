// The built quorlex-pack, run in a fresh directory per row: every outcome with its messages on
// standard error and nothing on standard output, each packed file decoded by the built quorlex
// byte for byte, the command line, and failures that leave the output as it was and no
// temporary file behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/pack/PackBlackBox.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/Reasons.h"
#include "tests/support/SpecialFiles.h"

namespace {

using packtest::AsString;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Both a whole file and a cut one end with this status, so the cut shows only in the note on
// standard error and in the decoder's trace.
constexpr int kPacked = 0;
constexpr int kFailed = 1;

// One run that packs "in" into "out". The flag cut is looked at only when exitStatus is kPacked,
// so refused rows just carry false.
struct OutcomeRow {
  const char* name;
  std::string input;
  int exitStatus;
  std::string stderrBytes;
  // The decoder's trace ends in "### EOF".
  bool cut;
};

TEST(PackBlackBoxTest, EveryOutcomeAndItsMessageAndARoundTripThroughTheDecoder) {
  // Random bytes this short pack as literals, eight to a group. 15 bytes make one group of 8 and a
  // cut one of 7, while 9 bytes leave a single byte over, which no group can hold.
  const std::string random15 = AsString(packtest::Random(15, 21));
  const std::string random9 = AsString(packtest::Random(9, 21));
  // The long rows turn on the same remainder: 300007 is 37500 groups of 8 and 7 more, which can be
  // cut, and 300001 leaves 1 over. Text of 300001 bytes still packs whole because its repeats
  // allow references, which change the number of tokens.
  const OutcomeRow rows[] = {
      {"empty: the smallest whole file", "", kPacked, "", false},
      {"8 bytes of text", "abcdefgh", kPacked, "", false},
      {"300001 bytes of text", AsString(packtest::Text(300001, 5)), kPacked, "", false},
      {"7 bytes: the smallest cut", "abcdefg", kPacked, packtest::CutNote(), true},
      {"random 15 bytes: cut", random15, kPacked, packtest::CutNote(), true},
      {"300007 bytes without repeats: cut", AsString(packtest::NoRepeats(300007)), kPacked,
       packtest::CutNote(), true},
      {"1 byte: the smallest refused", "a", kFailed, packtest::Refusal(1), false},
      {"6 zeros", std::string(6, '\0'), kFailed, packtest::Refusal(6), false},
      {"random 9 bytes", random9, kFailed, packtest::Refusal(9), false},
      {"300001 bytes without repeats", AsString(packtest::NoRepeats(300001)), kFailed,
       packtest::Refusal(300001), false},
  };
  for (const OutcomeRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFileBytes(dir / "in", row.input);
    // The paths are relative to the run's working directory, so the messages name plain "in" and
    // not a temporary path that differs from run to run.
    const auto run = packtest::RunPacker({"in", "out"}, dir.path());
    EXPECT_EQ(run.exitStatus, row.exitStatus);
    EXPECT_EQ(run.stderrBytes, packtest::Console(row.stderrBytes));
    EXPECT_EQ(run.stdoutBytes, "");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing inputs of up to 300007 bytes.
    EXPECT_TRUE(ReadFileBytes(dir / "in") == row.input);
    if (row.exitStatus == kPacked) {
      // Comparing the whole listing, not just looking for "out", also catches a temporary file
      // left under whatever name.
      EXPECT_EQ(packtest::Listing(dir.path()), (std::set<std::string>{"in", "out"}));
      packtest::ExpectDecodesTo(ReadFileBytes(dir / "out"), row.input, row.cut);
    } else {
      // A refused input must not even leave an empty "out" behind.
      EXPECT_EQ(packtest::Listing(dir.path()), (std::set<std::string>{"in"}));
    }
  }
}

// Both runs write the same "out" in one directory, so the second needs -f to replace the file of
// the first.
TEST(PackBlackBoxTest, TheHeaderHoldsTheLengthAndAnEmptyInputIsAHeaderAlone) {
  TempDir dir;
  WriteFileBytes(dir / "empty", "");
  ASSERT_EQ(packtest::RunPacker({"empty", "out"}, dir.path()).exitStatus, kPacked);
  EXPECT_EQ(ReadFileBytes(dir / "out"), std::string(4, '\0'));
  // 0x010203 is 66051 bytes, a length whose header bytes all differ, so a wrong byte order cannot
  // pass: the lowest byte, 03, comes first.
  WriteFileBytes(dir / "text", AsString(packtest::Text(0x010203, 2)));
  ASSERT_EQ(packtest::RunPacker({"-f", "text", "out"}, dir.path()).exitStatus, kPacked);
  // The length 4 is given because the last header byte is zero, and a string made from the bare
  // literal would stop before it.
  EXPECT_EQ(ReadFileBytes(dir / "out").substr(0, 4), std::string("\x03\x02\x01\x00", 4));
}

// stdoutStart is only a prefix of what is expected, but when it is empty nothing at all may be
// printed there.
struct CommandRow {
  const char* name;
  std::vector<std::string> args;
  int exitStatus;
  std::string stdoutStart;
  std::string stderrBytes;
};

TEST(PackBlackBoxTest, TheCommandLine) {
  const std::string usage = packtest::kUsage;
  const CommandRow rows[] = {
      {"no arguments", {}, 2, "", usage},
      {"three paths", {"in", "out", "more"}, 2, "", usage},
      {"--help", {"--help"}, 0, usage + "Packs the file in into out", ""},
      {"--help after paths", {"in", "out", "--help"}, 0, usage, ""},
      {"--version", {"--version"}, 0, "quorlex-pack " QUORLEX_VERSION "\n", ""},
      {"an unknown option", {"-x", "in", "out"}, 2, "", usage},
      {"an unknown long option", {"in", "out", "--fast"}, 2, "", usage},
  };
  for (const CommandRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFileBytes(dir / "in", "abcdefgh");
    const auto run = packtest::RunPacker(row.args, dir.path());
    EXPECT_EQ(run.exitStatus, row.exitStatus);
    EXPECT_EQ(run.stdoutBytes.substr(0, packtest::Console(row.stdoutStart).size()),
              packtest::Console(row.stdoutStart));
    if (row.stdoutStart.empty()) {
      EXPECT_EQ(run.stdoutBytes, "");
    }
    EXPECT_EQ(run.stderrBytes, packtest::Console(row.stderrBytes));
    EXPECT_EQ(packtest::Listing(dir.path()), (std::set<std::string>{"in"}));
  }
  // The version is all of that line.
  TempDir dir;
  EXPECT_EQ(packtest::RunPacker({"--version"}, dir.path()).stdoutBytes,
            packtest::Console("quorlex-pack " QUORLEX_VERSION "\n"));
}

// Asking for help also ends with status 0, so the status alone would not show that --help was
// taken as a path. The silent streams and the file of that name do.
TEST(PackBlackBoxTest, AfterTwoDashesEveryArgumentIsAPath) {
  TempDir dir;
  WriteFileBytes(dir / "-in", "abcdefgh");
  const auto run = packtest::RunPacker({"--", "-in", "--help"}, dir.path());
  EXPECT_EQ(run.exitStatus, kPacked);
  EXPECT_EQ(run.stdoutBytes + run.stderrBytes, "");
  packtest::ExpectDecodesTo(ReadFileBytes(dir / "--help"), "abcdefgh", false);
}

// There is no status field because each row is expected to end with kFailed.
struct FailureRow {
  const char* name;
  std::vector<std::string> args;
  std::string stderrBytes;
};

TEST(PackBlackBoxTest, AFailureLeavesTheOutputAsItWasAndNoTemporaryFile) {
  const std::string old = "the output's old content";
  // "out" exists in every row. The missing input is still what gets reported without -f, so a bad
  // input comes before an existing output. The row with "nine" passes -f so that a refusal is
  // shown to spare the old file even when replacing it was allowed.
  const FailureRow rows[] = {
      {"a missing input",
       {"missing", "out"},
       "quorlex-pack: missing: " + testing_support::ReasonNoSuchFile() + "\n"},
      {"a directory as input",
       {"sub", "out"},
       "quorlex-pack: sub: " + testing_support::ReasonIsADirectory() + "\n"},
      {"an input that cannot be packed", {"-f", "nine", "out"}, packtest::Refusal(9, "nine")},
      {"an existing output", {"in", "out"}, "quorlex-pack: out: already exists\n"},
      {"an output in a missing directory",
       {"in", "none/out"},
       "quorlex-pack: none/out: " + testing_support::ReasonNoSuchDirectory() + "\n"},
      {"a directory as output",
       {"in", "sub"},
       "quorlex-pack: sub: " + testing_support::ReasonIsADirectory() + "\n"},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFileBytes(dir / "in", "abcdefgh");
    WriteFileBytes(dir / "nine", AsString(packtest::Random(9, 21)));
    WriteFileBytes(dir / "out", old);
    std::filesystem::create_directory(dir / "sub");
    const std::set<std::string> before = packtest::Listing(dir.path());
    const auto run = packtest::RunPacker(row.args, dir.path());
    EXPECT_EQ(run.exitStatus, kFailed);
    EXPECT_EQ(run.stderrBytes, packtest::Console(row.stderrBytes));
    EXPECT_EQ(run.stdoutBytes, "");
    EXPECT_EQ(ReadFileBytes(dir / "out"), old);
    EXPECT_EQ(packtest::Listing(dir.path()), before);
    // The run with "sub" as output could leave something inside that directory, so it is listed
    // separately.
    EXPECT_TRUE(packtest::Listing(dir / "sub").empty());
  }
}

// Input and output are one file, so its old bytes must stay readable until packing has finished
// with them. -f is needed since the output already exists.
TEST(PackBlackBoxTest, TheInputPacksInPlace) {
  for (const std::string& input :
       {AsString(packtest::Text(200003, 8)), AsString(packtest::NoRepeats(40007))}) {
    TempDir dir;
    WriteFileBytes(dir / "f", input);
    const auto run = packtest::RunPacker({"-f", "f", "f"}, dir.path());
    EXPECT_EQ(run.exitStatus, kPacked);
    EXPECT_EQ(packtest::Listing(dir.path()), (std::set<std::string>{"f"}));
    // Whether the text ends in a cut group is not fixed here. It is taken from the note on
    // standard error, so note and trace must agree.
    packtest::ExpectDecodesTo(ReadFileBytes(dir / "f"), input,
                              run.stderrBytes == packtest::Console(packtest::CutNote("f")));
  }
}

// A pipe cannot be renamed over, so the finished file is copied into it whole, and the pipe
// stays what it was: a FIFO in the directory on POSIX hosts, a pipe of \\.\pipe\ on Windows.
TEST(PackBlackBoxTest, APipeAsOutputGetsTheWholeFile) {
  const std::string input = AsString(packtest::Text(200003, 4));
  TempDir dir;
  WriteFileBytes(dir / "in", input);
  testing_support::NamedPipe pipe(dir.path(), testing_support::PipeUse::kProgramWrites);
  const std::set<std::string> names = packtest::Listing(dir.path());
  std::string received;
  std::thread reader([&] { received = pipe.ReadToEnd(testing_support::kHangSeconds); });
  const auto run = packtest::RunPacker({"in", pipe.Path()}, dir.path());
  pipe.EndWriting();
  reader.join();
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stderrBytes, "");
  EXPECT_EQ(packtest::Listing(dir.path()), names);
  if (testing_support::HostIsPosix()) {
    EXPECT_TRUE(std::filesystem::is_fifo(pipe.Path()));
  }
  packtest::ExpectDecodesTo(received, input, false);
}

}  // namespace
