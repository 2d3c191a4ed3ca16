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
#include "view/ViewCommand.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

const std::string kUsage = "usage: quorlex-view [-f] [in] [other-in] [out.html]\n";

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
      {}, {"a"}, {"a", "b", "c", "d"}, {"--bogus"}, {"-x", "a", "b"}, {"--", "--help"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(Run(args), kExitUsage);
    EXPECT_EQ(err_, kUsage);
    EXPECT_EQ(out_, "");
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"in.qlx"}));
}

// As for quorlex-pack, either option wins over anything else on the line.
TEST_F(ViewCommand, HelpAndVersionGoToStandardOutput) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"a", "--help"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(Run(args), kExitOk);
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
  fs::current_path(dir_.path());
  EXPECT_EQ(Run({"--", "-in", "--help"}), kExitOk);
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
  IFileStream writer;
  ASSERT_TRUE(writer.Create(At("held.qlx").c_str()));
  EXPECT_EQ(Run({At("held.qlx"), At("out.html")}), kExitFailed);
  EXPECT_EQ(err_, "quorlex-view: " + At("held.qlx") + ": " + testing_support::ReasonInUse() + "\n");
  EXPECT_FALSE(testing_support::Exists(dir_ / "out.html"));
}

}  // namespace
