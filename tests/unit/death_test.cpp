// Assertion failures end the process with status 1 after one error line on both outputs. Each
// case runs the probe program in a fresh working directory and reads what it left.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/ProgramPaths.h"

namespace {

using testing_support::ReadFileBytes;

// The probe's run in mode: its exit status, console and "debug.log".
struct Death {
  int exitStatus;
  std::string console;
  std::string logFile;
};

Death RunProbe(const std::string& mode) {
  testing_support::TempDir dir;
  const auto result =
      testing_support::RunProcess(testing_support::ProgramPath(0), {mode}, dir.path().string());
  return {result.exitStatus, result.stdoutBytes, ReadFileBytes(dir / "debug.log")};
}

TEST(AssertionDeath, LogsTheLineAndExitsWithOne) {
  const Death death = RunProbe("plain");
  EXPECT_EQ(death.exitStatus, 1);
  EXPECT_EQ(death.logFile, "Assertion failed in f (7): t\r\n");
  EXPECT_EQ(death.console, "Assertion failed in f (7): t\r\n");
}

TEST(AssertionDeath, IndentsOnlyTheFileLine) {
  const Death death = RunProbe("indented");
  EXPECT_EQ(death.exitStatus, 1);
  EXPECT_EQ(death.logFile, "\t\tAssertion failed in f (7): t\r\n");
  EXPECT_EQ(death.console, "Assertion failed in f (7): t\r\n");
}

TEST(AssertionDeath, ReadStringRefusesAZeroSizedBuffer) {
  const Death death = RunProbe("read-string");
  EXPECT_EQ(death.exitStatus, 1);

  // The line number moves with the source; everything else is fixed.
  const std::regex line(
      "Assertion failed in (.*) \\(([0-9]+)\\): "
      "\"IDataStream::ReadString: zero-sized buffer\"\r\n");
  std::smatch inFile;
  std::smatch onConsole;
  ASSERT_TRUE(std::regex_match(death.logFile, inFile, line)) << death.logFile;
  ASSERT_TRUE(std::regex_match(death.console, onConsole, line)) << death.console;
  EXPECT_EQ(inFile[1], "stream/IDataStream.cpp");
  EXPECT_EQ(onConsole[1], "stream/IDataStream.cpp");
  EXPECT_EQ(inFile[2], onConsole[2]);
  EXPECT_GT(std::stoi(inFile[2]), 0);
}

}  // namespace
