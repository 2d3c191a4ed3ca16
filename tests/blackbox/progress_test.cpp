// The progress line of the built quorlex: shown on a terminal once the work has taken about a
// second, redrawn at most about ten times a second and cleared at the end; never shown anywhere
// else, and never changing the output, "debug.log" or the console.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/ProgramPaths.h"
#include "tests/support/Terminal.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// A stream of groups of eight literals long enough to decode for a few seconds.
std::string LongStream() {
  std::string stream("\x00\x00\x00\x00", 4);
  for (int group = 0; group < 50000; ++group) {
    stream += '\xFF';
    for (int k = 0; k < 8; ++k) stream += static_cast<char>('a' + (group + k) % 26);
  }
  return stream;
}

class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::CanRunWithTerminal()) {
      GTEST_SKIP() << "this host's tests cannot give a program a terminal";
    }
  }

  // Decodes input in a fresh directory with standard error on a terminal or a pipe.
  static testing_support::ErrorStreamRun Decode(const testing_support::TempDir& dir,
                                                const std::string& input, bool terminal) {
    WriteFileBytes(dir / "in.bin", input);
    return testing_support::RunWithErrorStream(
        testing_support::ProgramPath(0), {"in.bin", "out.bin"}, dir.path().string(), terminal);
  }
};

TEST_F(Progress, OnATerminalALineIsDrawnAndClearedAndNothingElseChanges) {
  const std::string input = LongStream();
  testing_support::TempDir plainDir;
  const auto plain = Decode(plainDir, input, false);
  testing_support::TempDir terminalDir;
  const auto started = std::chrono::steady_clock::now();
  const auto shown = Decode(terminalDir, input, true);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);

  EXPECT_EQ(plain.stderrBytes, "");
  EXPECT_EQ(shown.exitStatus, plain.exitStatus);
  EXPECT_EQ(shown.stdoutBytes, plain.stdoutBytes);
  EXPECT_EQ(ReadFileBytes(terminalDir / "out.bin"), ReadFileBytes(plainDir / "out.bin"));
  EXPECT_EQ(ReadFileBytes(terminalDir / "debug.log"), ReadFileBytes(plainDir / "debug.log"));

  const std::string& line = shown.stderrBytes;
  ASSERT_GE(seconds.count(), 1.5) << "the input decoded too fast to show progress";
  ASSERT_EQ(line.rfind("\rquorlex: ", 0), 0u) << line;
  EXPECT_NE(line.find("% of 450.0 KB, "), std::string::npos) << line;
  EXPECT_NE(line.find("/s, "), std::string::npos) << line;
  EXPECT_NE(line.find(" left"), std::string::npos) << line;
  // The last draw is blanked out: a carriage return, spaces, a carriage return.
  const std::size_t lastDraw = line.rfind('\r', line.size() - 2);
  ASSERT_NE(lastDraw, std::string::npos);
  EXPECT_EQ(line.back(), '\r');
  EXPECT_EQ(line.find_first_not_of(' ', lastDraw + 1), line.size() - 1) << line;
  // Each draw and the clearing start with a carriage return; a draw comes at most every 100 ms.
  const auto draws = static_cast<double>(std::count(line.begin(), line.end(), '\r') - 2);
  EXPECT_LE(draws, seconds.count() * 10 + 1) << line;
}

TEST_F(Progress, ShortWorkShowsNothing) {
  const std::string example("\x10\x00\x00\x00\xFD\x41\xEE\xF0\x42\x5A\x0A\x44\x45\x46", 14);
  testing_support::TempDir dir;
  const auto run = Decode(dir, example, true);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stdoutBytes, "");
  EXPECT_EQ(run.stderrBytes, "");
  EXPECT_EQ(ReadFileBytes(dir / "out.bin"), "AAAABZ\nDEF");
}

}  // namespace
