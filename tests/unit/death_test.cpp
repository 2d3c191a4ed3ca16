// Assertion failures end the process with status 1 after one error line on both outputs.
//
// Each death test runs in a fresh copy of this program (the same way on every host), whose start
// truncates "debug.log" of the working directory; so after the test the file holds exactly what
// the dying copy wrote. Its console goes to a file, which exit flushes.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "log/Log.h"
#include "tests/support/Files.h"
#include "tests/support/MemoryStream.h"
#include "tests/unit/UnitSupport.h"

namespace {

using testing_support::ReadFileBytes;

// Where the dying copy's standard output goes, in the working directory.
const char* const kConsoleFile = "death-console.txt";

// Death tests that re-run the program, and the two outputs the dying copy leaves.
class AssertionDeath : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::filesystem::remove(kConsoleFile);
  }

  static std::string LogFile() { return ReadFileBytes("debug.log"); }
  static std::string Console() { return ReadFileBytes(kConsoleFile); }
};

TEST_F(AssertionDeath, LogsTheLineAndExitsWithOne) {
  EXPECT_EXIT(
      {
        unit_support::StdoutRedirect console(kConsoleFile);
        AssertFailed("f", 7, "t");
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(LogFile(), "Assertion failed in f (7): t\r\n");
  EXPECT_EQ(Console(), "Assertion failed in f (7): t\r\n");
}

TEST_F(AssertionDeath, IndentsOnlyTheFileLine) {
  EXPECT_EXIT(
      {
        unit_support::StdoutRedirect console(kConsoleFile);
        LogIndent();
        LogIndent();
        AssertFailed("f", 7, "t");
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(LogFile(), "\t\tAssertion failed in f (7): t\r\n");
  EXPECT_EQ(Console(), "Assertion failed in f (7): t\r\n");
}

TEST_F(AssertionDeath, ReadStringRefusesAZeroSizedBuffer) {
  EXPECT_EXIT(
      {
        unit_support::StdoutRedirect console(kConsoleFile);
        testing_support::MemoryStream stream("abc");
        char buf[1];
        stream.ReadString(buf, 0, 0, 0);
      },
      ::testing::ExitedWithCode(1), "");

  // The line number moves with the source; everything else is fixed.
  const std::regex line(
      "Assertion failed in (.*) \\(([0-9]+)\\): "
      "\"IDataStream::ReadString: zero-sized buffer\"\r\n");
  const std::string logFile = LogFile();
  const std::string console = Console();
  std::smatch inFile;
  std::smatch onConsole;
  ASSERT_TRUE(std::regex_match(logFile, inFile, line)) << logFile;
  ASSERT_TRUE(std::regex_match(console, onConsole, line)) << console;
  EXPECT_EQ(inFile[1], "stream/IDataStream.cpp");
  EXPECT_EQ(onConsole[1], "stream/IDataStream.cpp");
  EXPECT_EQ(inFile[2], onConsole[2]);
  EXPECT_GT(std::stoi(inFile[2]), 0);
}

}  // namespace
