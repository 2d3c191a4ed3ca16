// The built quorlex-view in a fresh working directory: the report appears and nothing else does,
// no "debug.log" above all; standard output stays empty; and the exit status says how it went.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/ProgramPaths.h"
#include "tests/view/ViewTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Each test starts the built program as a child process whose working directory is the fixture's
// own temporary one, so relative arguments resolve there and a stray file would show in the
// listing. Run returns the exit status and captured output; Names is then compared with the exact
// set expected.
class ViewProgram : public ::testing::Test {
 protected:
  testing_support::ProcessResult Run(const std::vector<std::string>& args) {
    return testing_support::RunProcess(testing_support::ProgramPath(0), args, dir_.path().string());
  }
  std::set<std::string> Names() const { return view_test::NamesIn(dir_.path()); }

  testing_support::TempDir dir_;
};

TEST_F(ViewProgram, WritesTheReportAndNoLog) {
  testing_support::WriteFileBytes(dir_ / "in.qlx",
                                  testing_support::AsString(view_test::WorkedExample()));
  const auto result = Run({"in.qlx", "report.html"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, "");
  EXPECT_EQ(Names(), (std::set<std::string>{"in.qlx", "report.html"}));
  const std::string page = testing_support::ReadFileBytes(dir_ / "report.html");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  // The flag byte 0xFD has only bit 1 clear, so the group's second token is the one reference and
  // the other seven are literals.
  EXPECT_NE(page.find("\"groups\":1,\"literals\":7,\"references\":1"), std::string::npos);
}

TEST_F(ViewProgram, ExitStatusSaysWhetherTheReportWasWritten) {
  // A lone "." is one path where two are needed, and the unknown option is refused although two
  // paths follow it; the first line is well formed and fails later, hence 1.
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"missing.qlx", "report.html"}, 1},
      {{"."}, 2},
      {{"--nonsense", "a", "b"}, 2},
  };
  for (const auto& run : cases) {
    SCOPED_TRACE(testing::PrintToString(run.args));
    const auto result = Run(run.args);
    EXPECT_EQ(result.exitStatus, run.status);
    EXPECT_EQ(result.stdoutBytes, "");
    // No input is created in this test, so any name found here was left by the program.
    EXPECT_TRUE(Names().empty());
  }
  const auto version = Run({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.stdoutBytes.rfind("quorlex-view ", 0), 0u) << version.stdoutBytes;
  EXPECT_TRUE(Names().empty());
}

}  // namespace
