// Runs the built quorlex in a fresh working directory and compares everything it leaves behind:
// the output file, the bytes of "debug.log", the bytes on standard output and the exit status.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/RunDir.h"
#include "tests/support/Samples.h"

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::CrLfLines;
using testing_support::ExampleInput;
using testing_support::ExampleOutput;
using testing_support::ExampleTrace;
using testing_support::Exists;

namespace {

const std::string kUsage = "usage: quorlex [in] [out]";

// Each test runs the built quorlex, ProgramPath(0), in a fresh directory of its own.
using Quorlex = testing_support::BlackBox;

TEST_F(Quorlex, WorkedExample) {
  Put("in.bin", ExampleInput());
  const auto result = Run({"in.bin", "out.bin"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, "");
  EXPECT_EQ(File("out.bin"), ExampleOutput());
  EXPECT_EQ(Log(), ExampleTrace());
  EXPECT_EQ(File("in.bin"), ExampleInput());
}

// Decodes of inputs that open fine: the output and the trace they give, nothing on the console.
struct DecodeCase {
  const char* name;
  std::string input;
  std::string output;
  std::string trace;
};

class Decodes : public Quorlex, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(Decodes, OutputAndTrace) {
  const DecodeCase& c = GetParam();
  Put("in.bin", c.input);
  const auto result = Run({"in.bin", "out.bin"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, "");
  EXPECT_EQ(File("out.bin"), c.output);
  EXPECT_EQ(Log(), c.trace);
}

const std::string kHeader = Bytes({0x10, 0x00, 0x00, 0x00});
const std::string kEightLiterals = Bytes({0xFF}) + "ABCDEFGH";
const std::string kEightLiteralsTrace = CrLfLines({"\tA (41)", "\tB (42)", "\tC (43)", "\tD (44)",
                                                   "\tE (45)", "\tF (46)", "\tG (47)", "\tH (48)"});

std::string CaseName(const ::testing::TestParamInfo<DecodeCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Cases, Decodes,
    ::testing::Values(
        DecodeCase{"HeaderOnly", Bytes({0x78, 0x56, 0x34, 0x12}), "",
                   CrLfLines({"header = 12345678"})},
        // Fewer than 9 bytes after the header are never decoded and never traced.
        DecodeCase{"FiveBytes", kHeader + Bytes({0xFF}), "", CrLfLines({"header = 00000010"})},
        DecodeCase{"TwelveBytes", kHeader + kEightLiterals.substr(0, 8), "",
                   CrLfLines({"header = 00000010"})},
        DecodeCase{"ThirteenBytes", kHeader + kEightLiterals, "ABCDEFGH",
                   CrLfLines({"header = 00000010", "00000004: FF"}) + kEightLiteralsTrace},
        DecodeCase{"TailOfEightIgnored", kHeader + kEightLiterals + "12345678", "ABCDEFGH",
                   CrLfLines({"header = 00000010", "00000004: FF"}) + kEightLiteralsTrace},
        DecodeCase{"TailOfNineIsAGroup", kHeader + kEightLiterals + kEightLiterals,
                   "ABCDEFGHABCDEFGH",
                   CrLfLines({"header = 00000010", "00000004: FF"}) + kEightLiteralsTrace +
                       CrLfLines({"0000000D: FF"}) + kEightLiteralsTrace},
        // Eight references; the untouched window yields zeros, positions past 4095 wrap to 0.
        DecodeCase{
            "EightReferences",
            kHeader + Bytes({0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x0F, 0xFE, 0xF1, 0xEE, 0xF0,
                             0x00, 0x0F, 0x10, 0x00, 0x20}),
            std::string(3 + 18 + 3 + 17 + 17 + 3 + 3 + 3, '\0'),
            CrLfLines({"header = 00000010", "00000004: 00", "\t00 00 (len = 03, offset = 0000)",
                       "\t00 FF (len = 12, offset = 0F00)", "\tFF 00 (len = 03, offset = 00FF)",
                       "\t0F FE (len = 11, offset = 0F0F)", "\tF1 EE (len = 11, offset = 0EF1)",
                       "\tF0 00 (len = 03, offset = 00F0)", "\t0F 10 (len = 03, offset = 010F)",
                       "\t00 20 (len = 03, offset = 0200)"})},
        // Space is printable; DEL, 0xFF, NUL and controls are shown in hex only.
        DecodeCase{"PrintableAndNot",
                   kHeader + Bytes({0xFF, 0x20, 0x7E, 0x7F, 0xFF, 0x00, 0x1F, 0x09, 0x80}),
                   Bytes({0x20, 0x7E, 0x7F, 0xFF, 0x00, 0x1F, 0x09, 0x80}),
                   CrLfLines({"header = 00000010", "00000004: FF", "\t  (20)", "\t~ (7E)", "\t7F",
                              "\tFF", "\t00", "\t1F", "\t09", "\t80"})},
        // The 19th byte produced lands at window position 0; a reference there reads it back,
        // and a reference at 4095 of length 3 reads 4095, 0 and 1.
        DecodeCase{"WritePositionWraps",
                   kHeader + Bytes({0xFF}) + "abcdefgh" + Bytes({0xFF}) + "ijklmnop" +
                       Bytes({0xFF}) + "qrstuvwx" + Bytes({0xFC, 0x00, 0x00, 0xFF, 0xF0}) +
                       "yz01WXYZ",
                   "abcdefghijklmnopqrstuvwx"
                   "stu"
                   "rst"
                   "yz01WX",
                   CrLfLines({"header = 00000010",
                              "00000004: FF",
                              "\ta (61)",
                              "\tb (62)",
                              "\tc (63)",
                              "\td (64)",
                              "\te (65)",
                              "\tf (66)",
                              "\tg (67)",
                              "\th (68)",
                              "0000000D: FF",
                              "\ti (69)",
                              "\tj (6A)",
                              "\tk (6B)",
                              "\tl (6C)",
                              "\tm (6D)",
                              "\tn (6E)",
                              "\to (6F)",
                              "\tp (70)",
                              "00000016: FF",
                              "\tq (71)",
                              "\tr (72)",
                              "\ts (73)",
                              "\tt (74)",
                              "\tu (75)",
                              "\tv (76)",
                              "\tw (77)",
                              "\tx (78)",
                              "0000001F: FC",
                              "\t00 00 (len = 03, offset = 0000)",
                              "\tFF F0 (len = 03, offset = 0FFF)",
                              "\ty (79)",
                              "\tz (7A)",
                              "\t0 (30)",
                              "\t1 (31)",
                              "\tW (57)",
                              "\tX (58)"})},
        // A copy that overlaps the bytes it produces repeats them.
        DecodeCase{"OverlappingCopy", kHeader + Bytes({0xFD, 0x2A, 0xEE, 0xF2}) + "+-./!?",
                   "*"
                   "*****"
                   "+-./!?",
                   CrLfLines({"header = 00000010", "00000004: FD", "\t* (2A)",
                              "\tEE F2 (len = 05, offset = 0FEE)", "\t+ (2B)", "\t- (2D)",
                              "\t. (2E)", "\t/ (2F)", "\t! (21)", "\t? (3F)"})},
        // At least 8 bytes follow each flag byte, so the earliest cut is in the fifth token:
        // after its first byte, or before it.
        DecodeCase{
            "EndsInsideAReference", kHeader + Bytes({0x00}) + std::string(9, '\0'),
            std::string(12, '\0'),
            CrLfLines({"header = 00000010", "00000004: 00", "\t00 00 (len = 03, offset = 0000)",
                       "\t00 00 (len = 03, offset = 0000)", "\t00 00 (len = 03, offset = 0000)",
                       "\t00 00 (len = 03, offset = 0000)", "\t### EOF"})},
        DecodeCase{
            "EndsBeforeALiteral",
            kHeader + Bytes({0xF0}) + "a" + Bytes({0xF0}) + "b" + Bytes({0xF0}) + "c" +
                Bytes({0xF0}) + "d" + Bytes({0xF0}),
            std::string(12, '\0'),
            CrLfLines({"header = 00000010", "00000004: F0", "\t61 F0 (len = 03, offset = 0F61)",
                       "\t62 F0 (len = 03, offset = 0F62)", "\t63 F0 (len = 03, offset = 0F63)",
                       "\t64 F0 (len = 03, offset = 0F64)", "\t### EOF"})}),
    CaseName);

// Failures the tool handles: each is reported on the console and in the log, exit status 0.
TEST_F(Quorlex, WrongArgumentCounts) {
  Put("in.bin", ExampleInput());
  Put("out.bin", "keep");
  const std::vector<std::vector<std::string>> commandLines = {
      {}, {"in.bin"}, {"in.bin", "out.bin", "extra"}, {"in.bin", "out.bin", "x", "y"}};
  for (const auto& args : commandLines) {
    const auto result = Run(args);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.stdoutBytes, CrLfLines({kUsage}));
    EXPECT_EQ(Log(), CrLfLines({kUsage}));
    EXPECT_EQ(File("in.bin"), ExampleInput());
    EXPECT_EQ(File("out.bin"), "keep");
  }
}

TEST_F(Quorlex, MissingInputTouchesNoOutput) {
  Put("out.bin", "keep");
  for (const std::string out : {"out.bin", "new.bin"}) {
    const auto result = Run({"missing.bin", out});
    const std::string message = CrLfLines({"couldn't open input file (missing.bin)"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.stdoutBytes, message);
    EXPECT_EQ(Log(), message);
  }
  EXPECT_EQ(File("out.bin"), "keep");
  EXPECT_FALSE(Exists(At("new.bin")));
}

TEST_F(Quorlex, DirectoryAsInputIsRefused) {
  fs::create_directory(At("folder"));
  const auto result = Run({"folder", "out.bin"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, CrLfLines({"couldn't open input file (folder)"}));
  EXPECT_FALSE(Exists(At("out.bin")));
}

TEST_F(Quorlex, OutputThatCannotBeCreated) {
  Put("in.bin", ExampleInput());
  fs::create_directory(At("folder"));
  for (const std::string out : {"no-such-dir/out.bin", "folder"}) {
    const auto result = Run({"in.bin", out});
    const std::string message = CrLfLines({"couldn't open output file (" + out + ")"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.stdoutBytes, message);
    EXPECT_EQ(Log(), message);
    EXPECT_EQ(File("in.bin"), ExampleInput());
  }
}

// The input is held sharing reads only, so no spelling of it can be created as the output.
TEST_F(Quorlex, OutputNamingTheInputLeavesItIntact) {
  Put("in.bin", ExampleInput());
  std::vector<std::string> spellings = {"in.bin", "./in.bin", (At("in.bin")).string()};
  std::error_code linkFailed;
  fs::create_hard_link(At("in.bin"), At("hard.bin"), linkFailed);
  if (!linkFailed) spellings.emplace_back("hard.bin");
  fs::create_symlink("in.bin", At("soft.bin"), linkFailed);
  if (!linkFailed) spellings.emplace_back("soft.bin");  // POSIX only: needs symlink support
  for (const std::string& out : spellings) {
    const auto result = Run({"in.bin", out});
    const std::string message = CrLfLines({"couldn't open output file (" + out + ")"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.stdoutBytes, message) << out;
    EXPECT_EQ(Log(), CrLfLines({"couldn't open output file (" + out + ")"})) << out;
    EXPECT_EQ(File("in.bin"), ExampleInput()) << out;
  }
}

// "debug.log" that is the input or the output, under its own name, a hard link or a symbolic
// link: the run has no trace and says so, the file keeps every byte, and the log's hold keeps
// the run off it, as the sharing rules say.
struct LogIsARunFile {
  const char* name;
  std::vector<std::string> args;
  // How "debug.log" comes to be the file: "link" for a hard link of args' file, "symlink" for a
  // symbolic link to it, "" for the name itself.
  std::string how;
  std::string message;
};

void PrintTo(const LogIsARunFile& row, std::ostream* out) { *out << row.name; }

class LogFile : public testing_support::BlackBox,
                public ::testing::WithParamInterface<LogIsARunFile> {};

TEST_P(LogFile, ThatIsTheInputOrTheOutputKeepsItsBytes) {
  const LogIsARunFile& row = GetParam();
  if (row.how == "symlink" && !testing_support::HostIsPosix()) {
    GTEST_SKIP() << "the Windows runtime's std::filesystem makes no symbolic links";
  }
  Put("in.bin", ExampleInput());
  Put("out.bin", "the old output");
  const bool isInput = row.message.rfind("couldn't open input", 0) == 0;
  const std::string file = isInput ? "in.bin" : "out.bin";
  const std::string kept = isInput ? ExampleInput() : std::string("the old output");
  if (row.how == "link") fs::create_hard_link(At(file), At("debug.log"));
  if (row.how == "symlink") fs::create_symlink(file, At("debug.log"));
  if (row.how.empty()) Put("debug.log", kept);

  const auto result = Run(row.args);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, CrLfLines({"couldn't open log file (debug.log)", row.message}));
  EXPECT_EQ(Log(), kept);
  EXPECT_EQ(File(file), kept);
  if (isInput) {
    EXPECT_EQ(File("out.bin"), "the old output");
  }
}

std::string LogRowName(const ::testing::TestParamInfo<LogIsARunFile>& param) {
  std::string name;
  for (const char c : std::string(param.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LogFile,
    ::testing::Values(
        LogIsARunFile{
            "input by name", {"debug.log", "out.bin"}, "", "couldn't open input file (debug.log)"},
        LogIsARunFile{
            "input hard link", {"in.bin", "out.bin"}, "link", "couldn't open input file (in.bin)"},
        LogIsARunFile{
            "input symlink", {"in.bin", "out.bin"}, "symlink", "couldn't open input file (in.bin)"},
        LogIsARunFile{
            "output by name", {"in.bin", "debug.log"}, "", "couldn't open output file (debug.log)"},
        LogIsARunFile{"output by another name",
                      {"in.bin", "./debug.log"},
                      "",
                      "couldn't open output file (./debug.log)"},
        LogIsARunFile{"output hard link",
                      {"in.bin", "out.bin"},
                      "link",
                      "couldn't open output file (out.bin)"},
        LogIsARunFile{"output symlink",
                      {"in.bin", "out.bin"},
                      "symlink",
                      "couldn't open output file (out.bin)"}),
    LogRowName);

// Shorter than the header: the output stays as created, empty.
TEST_F(Quorlex, InputShorterThanTheHeader) {
  for (const std::string& input : {std::string(), Bytes({0x10}), Bytes({0x10, 0x00, 0x00})}) {
    Put("in.bin", input);
    Put("out.bin", "old content");
    const auto result = Run({"in.bin", "out.bin"});
    const std::string message = CrLfLines({"couldn't read header (in.bin)"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.stdoutBytes, message);
    EXPECT_EQ(Log(), message);
    EXPECT_EQ(File("out.bin"), "");
  }
}

// A full disk, the always-full device seen at "full": the trace shows the token whose write
// failed, then the error, and no further group is read.
TEST_F(Quorlex, OutputWriteFailureStopsDecoding) {
  const std::string whyNot = testing_support::WhyNoDevice("/dev/full");
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  Put("in.bin", ExampleInput() + kEightLiterals);
  testing_support::ProcessOptions options;
  options.devices = {{"/dev/full", At("full").string()}};
  const auto result = Run({"in.bin", "full"}, options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, CrLfLines({"couldn't write output file (full)"}));
  EXPECT_EQ(Log(), CrLfLines({"header = 00000010", "00000004: FD", "\tA (41)", "\t### EOF",
                              "couldn't write output file (full)"}));
  EXPECT_EQ(File("full"), "");
}

// Without a log file the tool still decodes and still reports errors on the console.
TEST_F(Quorlex, LogFileThatCannotBeCreated) {
  fs::create_directory(At("debug.log"));
  Put("in.bin", ExampleInput());
  const auto decoded = Run({"in.bin", "out.bin"});
  EXPECT_EQ(decoded.exitStatus, 0);
  EXPECT_EQ(decoded.stdoutBytes, CrLfLines({"couldn't open log file (debug.log)"}));
  EXPECT_EQ(File("out.bin"), ExampleOutput());

  const auto failed = Run({"missing.bin", "out.bin"});
  EXPECT_EQ(failed.exitStatus, 0);
  EXPECT_EQ(failed.stdoutBytes, CrLfLines({"couldn't open log file (debug.log)",
                                           "couldn't open input file (missing.bin)"}));
  EXPECT_TRUE(fs::is_directory(At("debug.log")));
}

// Messages are never cut at the formatting buffer's size, and paths pass through unchanged.
TEST_F(Quorlex, LongAndOddPathsAreReportedInFull) {
  const std::string longPath(10000, 'p');
  const std::vector<std::string> paths = {longPath, "%s%n%d", "line\nbreak", ""};
  for (const std::string& path : paths) {
    const auto result = Run({path, "out.bin"});
    std::string message = "couldn't open input file (" + path + ")";
    // Every LF the log writes arrives as CR LF.
    for (std::size_t at = message.find('\n'); at != std::string::npos;
         at = message.find('\n', at + 2)) {
      message.replace(at, 1, "\r\n");
    }
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.stdoutBytes, message + "\r\n");
    EXPECT_EQ(Log(), message + "\r\n");
  }
  EXPECT_FALSE(Exists(At("out.bin")));
}

}  // namespace
