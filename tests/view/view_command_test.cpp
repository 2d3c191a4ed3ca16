// quorlex-view's command in-process: what each command line prints, where, and with which exit
// status; which files each leaves; and that the report only ever replaces the output whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "stream/IFileStream.h"
#include "tests/support/Files.h"
#include "tests/support/Reasons.h"
#include "tests/view/ViewFramed.h"
#include "tests/view/ViewTestSupport.h"
#include "view/Report.h"
#include "view/ViewCommand.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

const std::string kUsage =
    "usage: quorlex-view [-f] [--at OFFSET] [in] [out.html]\n"
    "       quorlex-view [-f] [in] [other-in] [out.html]\n";

class ViewCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_ / "in.qlx", testing_support::AsString(view_test::WorkedExample()));
  }

  std::string At(const std::string& name) const { return (dir_ / name).string(); }

  // Runs the command, keeping what it printed on each stream, and returns its exit status.
  int Run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = view_test::RunViewFramed(args, out, err);
    out_ = out.str();
    err_ = err.str();
    return status;
  }

  std::set<std::string> Names() const { return view_test::NamesIn(dir_.path()); }

  testing_support::TempDir dir_;
  std::string out_;
  std::string err_;
};

TEST_F(ViewCommand, UsageErrorsPrintTheUsageOnStandardError) {
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"a"},
      {"a", "b", "c", "d"},
      {"--bogus"},
      {"-x", "a", "b"},
      {"--", "--help"},
      {"--at", "0", "in.qlx", "in.qlx", "out.html"},
      {"--at", "0x", "in.qlx", "out.html"},
      {"--at", "9z", "in.qlx", "out.html"},
      {"in.qlx", "out.html", "--at"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(Run(args), kExitUsage);
    EXPECT_EQ(err_, kUsage);
    EXPECT_EQ(out_, "");
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"in.qlx"}));
}

// The report of a stream at an offset embeds the stream's bytes alone and says where it starts,
// that it ends at its header's length and how many bytes follow it (up to 8), for the page's
// decode; its figures are those of the stream: whole, cut inside a group, or cut with too few
// bytes of the file for its next group.
TEST_F(ViewCommand, WritesTheReportOfAStreamAtAnOffset) {
  // Eight literals and a copy of 18 over its own output: 26 bytes, as its header says.
  const std::string stream = testing_support::AsString(testing_support::ByteVectorOf(
      {26, 0, 0, 0, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xFE, 0xEE, 0xFF}));
  const std::string junk = "junk!";
  const struct {
    const char* name;
    std::string bytes;
    const char* at;
    std::size_t size;
    std::vector<std::string> parts;
  } rows[] = {
      {"whole",
       junk + stream + "0123456789",
       "5",
       16,
       {R"("input":{"name":")", R"(","size":16,"base":5,"endsAtHeader":true,"beyond":8,)",
        R"("end":{"kind":"clean","tail":0})", R"("groups":2,"literals":8,"references":1,)",
        R"("output":{"size":26,)"}},
      // Its last group starts with 9 bytes of the file left, 3 of them its own.
      {"hex-six-after",
       junk + stream + "012345",
       "0x5",
       16,
       {R"(","size":16,"base":5,"endsAtHeader":true,"beyond":6,)",
        R"("end":{"kind":"clean","tail":0})"}},
      // Of a header of 40, eight literals and a group of copies of 3 cut in its fifth.
      {"inside",
       junk + testing_support::AsString(testing_support::ByteVectorOf(
                  {40,  0,    0,    0,    0xFF, 'a',  'b',  'c',  'd',  'e',  'f', 'g',
                   'h', 0x00, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE})),
       "5",
       23,
       {R"(","size":23,"base":5,"endsAtHeader":true,"beyond":0,)",
        R"("end":{"kind":"cut","tail":0,"item":15,"input":22,"read":1,"output":20})"}},
      {"few-left",
       junk + stream.substr(0, 13) + "1234",
       "5",
       17,
       {R"(","size":17,"base":5,"endsAtHeader":true,"beyond":0,)",
        R"("end":{"kind":"cut","tail":0,"item":10,"input":13,"read":0,"output":8})"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFileBytes(dir_ / "c.bin", row.bytes);
    ASSERT_EQ(Run({"--at", row.at, At("c.bin"), At("out.html")}), kExitOk) << err_;
    EXPECT_EQ(err_, "");
    const std::string page = ReadFileBytes(dir_ / "out.html");
    for (const std::string& part : row.parts) {
      EXPECT_NE(page.find(part), std::string::npos) << part;
    }
    // The input block holds the stream's bytes from its header on.
    const std::string embedded =
        R"(<script type="text/plain" id="q-input">)" +
        Base64(reinterpret_cast<const std::uint8_t*>(row.bytes.data()) + 5, row.size) + "</script>";
    EXPECT_NE(page.find(embedded), std::string::npos);
  }
}

// As for quorlex-pack, either option wins over anything else on the line.
TEST_F(ViewCommand, HelpAndVersionGoToStandardOutput) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"a", "--help"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(Run(args), kExitOk);
    // Given position 0, rfind can match only at the start, so this is a prefix test; the help text
    // after the usage may change as long as it still mentions debug.log.
    EXPECT_EQ(out_.rfind(kUsage, 0), 0u) << out_;
    EXPECT_NE(out_.find("debug.log"), std::string::npos);
    EXPECT_EQ(err_, "");
  }
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"--version", "x"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(Run(args), kExitOk);
    EXPECT_EQ(out_, "quorlex-view " QUORLEX_VERSION "\n");
    EXPECT_EQ(err_, "");
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"in.qlx"}));
}

TEST_F(ViewCommand, WritesTheReportAndNothingElse) {
  EXPECT_EQ(Run({At("in.qlx"), At("report.html")}), kExitOk);
  EXPECT_EQ(out_ + err_, "");
  // Comparing the whole set, not just looking for report.html, also catches a log or a temporary
  // file left behind.
  EXPECT_EQ(Names(), (std::set<std::string>{"in.qlx", "report.html"}));
  EXPECT_EQ(ReadFileBytes(dir_ / "report.html").rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(ReadFileBytes(dir_ / "in.qlx"), testing_support::AsString(view_test::WorkedExample()));
}

// Two inputs make one report of both and of their differences.
TEST_F(ViewCommand, WritesTheReportOfTwoInputs) {
  WriteFileBytes(dir_ / "other.qlx", testing_support::Bytes({0x10, 0, 0, 0, 0xFF}) + "abcdefgh");
  EXPECT_EQ(Run({At("in.qlx"), At("other.qlx"), At("diff.html")}), kExitOk);
  EXPECT_EQ(out_ + err_, "");
  EXPECT_EQ(Names(), (std::set<std::string>{"in.qlx", "other.qlx", "diff.html"}));
  const std::string page = ReadFileBytes(dir_ / "diff.html");
  for (const char* block : {R"(id="q-summary")", R"(id="q-input-b")", R"(id="q-diff")"}) {
    EXPECT_NE(page.find(block), std::string::npos) << block;
  }
}

TEST_F(ViewCommand, ReplacesAnExistingReportWhole) {
  WriteFileBytes(dir_ / "report.html", "an older report");
  EXPECT_EQ(Run({At("in.qlx"), At("report.html")}), kExitOk);
  EXPECT_EQ(ReadFileBytes(dir_ / "report.html").rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(Names(), (std::set<std::string>{"in.qlx", "report.html"}));
}

TEST_F(ViewCommand, PathsAfterADoubleDashAreNeverOptions) {
  WriteFileBytes(dir_ / "-in", testing_support::AsString(view_test::WorkedExample()));
  const fs::path before = fs::current_path();
  // The names must reach the command with their leading dashes, and a path built by At would not
  // start with one, so the test moves into the directory and passes bare names.
  fs::current_path(dir_.path());
  EXPECT_EQ(Run({"--", "-in", "--help"}), kExitOk);
  // The current directory belongs to the whole process, so it is put back before the checks;
  // otherwise later tests would run from here.
  fs::current_path(before);
  EXPECT_EQ(err_, "");
  EXPECT_EQ(ReadFileBytes(dir_ / "--help").rfind("<!DOCTYPE html>", 0), 0u);
}

TEST_F(ViewCommand, FailuresSayWhyAndLeaveEveryFileAsItWas) {
  fs::create_directory(dir_ / "sub");
  WriteFileBytes(dir_ / "keep.html", "kept");
  using testing_support::ReasonIsADirectory;
  using testing_support::ReasonNoSuchDirectory;
  using testing_support::ReasonNoSuchFile;
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"missing input", {At("none.qlx"), At("out.html")}, "{in}: " + ReasonNoSuchFile()},
      {"input is a directory", {At("sub"), At("out.html")}, "{in}: " + ReasonIsADirectory()},
      {"no such output directory",
       {At("in.qlx"), At("none/out.html")},
       "{out}: " + ReasonNoSuchDirectory()},
      {"output is the input", {At("in.qlx"), At("in.qlx")}, "{out}: is the input file"},
      {"output is the input spelled otherwise",
       {At("in.qlx"), At("sub/../in.qlx")},
       "{out}: is the input file"},
      {"output is a directory", {At("in.qlx"), At("sub")}, "{out}: " + ReasonIsADirectory()},
      {"missing second input",
       {At("in.qlx"), At("none.qlx"), At("out.html")},
       "{in2}: " + ReasonNoSuchFile()},
      {"output is the second input",
       {At("in.qlx"), At("keep.html"), At("keep.html")},
       "{out}: is the input file"},
  };
  for (const auto& failure : cases) {
    SCOPED_TRACE(failure.name);
    std::string message = failure.message;
    for (const auto& [name, path] : {std::pair{"{in}", failure.args[0]},
                                     {"{in2}", failure.args[1]},
                                     {"{out}", failure.args.back()}}) {
      const std::size_t at = message.find(name);
      if (at != std::string::npos) message.replace(at, std::string(name).size(), path);
    }
    EXPECT_EQ(Run(failure.args), kExitFailed);
    EXPECT_EQ(err_, "quorlex-view: " + message + "\n");
    EXPECT_EQ(out_, "");
    EXPECT_EQ(Names(), (std::set<std::string>{"in.qlx", "keep.html", "sub"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
    EXPECT_EQ(ReadFileBytes(dir_ / "in.qlx"),
              testing_support::AsString(view_test::WorkedExample()));
  }
}

TEST_F(ViewCommand, RefusesAnInputThatAnotherWriterHolds) {
  // The stream stays open until the test ends, so the file is still held during Run; closing it
  // earlier would remove the conflict being tested.
  IFileStream writer;
  ASSERT_TRUE(writer.Create(At("held.qlx").c_str()));
  EXPECT_EQ(Run({At("held.qlx"), At("out.html")}), kExitFailed);
  EXPECT_EQ(err_, "quorlex-view: " + At("held.qlx") + ": " + testing_support::ReasonInUse() + "\n");
  EXPECT_FALSE(testing_support::Exists(dir_ / "out.html"));
}

}  // namespace
