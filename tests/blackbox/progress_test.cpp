// The progress line of the built quorlex: shown on a terminal once the work has taken about a
// second, redrawn at most about ten times a second and cleared at the end; never shown anywhere
// else, and never changing the output, "debug.log" or the console.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/ProgramPaths.h"
#include "tests/support/SpecialFiles.h"

namespace {

using testing_support::kHangSeconds;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// A stream of groups of eight literals: 400,000 output bytes, far more than a pipe holds.
std::string LongStream() {
  std::string stream("\x00\x00\x00\x00", 4);
  for (int group = 0; group < 50000; ++group) {
    stream += '\xFF';
    for (int k = 0; k < 8; ++k) stream += static_cast<char>('a' + (group + k) % 26);
  }
  return stream;
}

// The test reads the output 8 KiB at a time, 50 ms apart: once the pipe is full the decoder waits
// for it, so the decode lasts more than two seconds on any machine, however fast.
constexpr std::size_t kPiece = 8192;
constexpr double kPauseSeconds = 0.05;

class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::HostIsPosix()) {
      GTEST_SKIP() << "this host's tests cannot give a program a terminal";
    }
  }

  static testing_support::ProcessOptions Options(bool terminal) {
    testing_support::ProcessOptions options;
    options.stderrTo =
        terminal ? testing_support::StderrTo::kTerminal : testing_support::StderrTo::kPipe;
    options.timeoutSeconds = kHangSeconds;
    return options;
  }

  // Decodes input in a fresh directory into out.bin, with standard error on a terminal or a pipe.
  static testing_support::ProcessResult Decode(const testing_support::TempDir& dir,
                                               const std::string& input, bool terminal) {
    WriteFileBytes(dir / "in.bin", input);
    return testing_support::RunProcess(testing_support::ProgramPath(0), {"in.bin", "out.bin"},
                                       dir.path().string(), Options(terminal));
  }
};

TEST_F(Progress, OnATerminalALineIsDrawnAndClearedAndNothingElseChanges) {
  const std::string input = LongStream();
  testing_support::TempDir plainDir;
  const auto plain = Decode(plainDir, input, false);
  // The reader below takes as much as this run wrote; were that short, the next run would wait
  // for ever on a pipe that nobody reads.
  ASSERT_FALSE(plain.timedOut);
  ASSERT_EQ(ReadFileBytes(plainDir / "out.bin").size(), std::size_t{50000} * 8);

  // The same decode into a pipe the test drains slowly, standard error on a terminal.
  testing_support::TempDir terminalDir;
  WriteFileBytes(terminalDir / "in.bin", input);
  testing_support::NamedPipe pipe(terminalDir.path(), testing_support::PipeUse::kProgramWrites);
  const auto started = std::chrono::steady_clock::now();
  const std::string expected = ReadFileBytes(plainDir / "out.bin");
  std::string piped(expected.size() + 1, '\0');
  std::thread reader([&] {
    piped.resize(pipe.ReadSlowly(piped.data(), piped.size(), kPiece, kPauseSeconds, kHangSeconds));
  });
  testing_support::ProcessResult shown;
  // However the run ends, even before the program opened the pipe, the reader stops waiting.
  try {
    shown = testing_support::RunProcess(testing_support::ProgramPath(0), {"in.bin", pipe.Path()},
                                        terminalDir.path().string(), Options(true));
  } catch (...) {
    pipe.EndWriting();
    reader.join();
    throw;
  }
  pipe.EndWriting();
  reader.join();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);

  ASSERT_FALSE(shown.timedOut);
  EXPECT_EQ(plain.stderrBytes, "");
  EXPECT_EQ(shown.exitStatus, plain.exitStatus);
  EXPECT_EQ(shown.stdoutBytes, plain.stdoutBytes);
  EXPECT_EQ(piped, expected);
  EXPECT_EQ(ReadFileBytes(terminalDir / "debug.log"), ReadFileBytes(plainDir / "debug.log"));

  const std::string& line = shown.stderrBytes;
  ASSERT_EQ(line.rfind("\rquorlex: ", 0), 0u) << line;
  EXPECT_NE(line.find("% of 450.0 KB, "), std::string::npos) << line;
  EXPECT_NE(line.find("/s, "), std::string::npos) << line;
  EXPECT_NE(line.find(" left"), std::string::npos) << line;
  // The last draw is blanked out: a carriage return, spaces, a carriage return.
  const std::size_t lastDraw = line.rfind('\r', line.size() - 2);
  ASSERT_NE(lastDraw, std::string::npos);
  EXPECT_EQ(line.back(), '\r');
  EXPECT_EQ(line.find_first_not_of(' ', lastDraw + 1), line.size() - 1) << line;
  // Each draw and the clearing start with a carriage return; a draw comes at most every 100 ms of
  // the time the test itself took, which holds the whole run.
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
