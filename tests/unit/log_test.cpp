// The log's exact output: the bytes each message adds to "debug.log" and to the console, by level
// and depth, and which messages are never formatted at all.

#include "log/Log.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <string>

#include "platform/TextOutput.h"
#include "tests/support/Files.h"
#include "tests/support/LogTail.h"
#include "tests/unit/UnitSupport.h"

namespace {

using testing_support::LogTail;
using unit_support::ConsoleCapture;

// LogPrint with the arguments given here.
void Print(int level, const char* format, ...) QUORLEX_PRINTF(2, 3);
void Print(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogPrint(level, format, args);
  va_end(args);
}

// Logs from depth 0 and leaves the depth at 0.
class Log : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetLogDepth(); }
  void TearDown() override { testing_support::ResetLogDepth(); }
};

TEST_F(Log, DepthNeverGoesBelowZero) {
  const LogTail tail;
  LogOutdent();
  LogOutdent();
  LogIndent();
  LogMessage("one");
  LogIndent();
  LogIndent();
  LogOutdent();
  LogMessage("two");
  EXPECT_EQ(tail.Appended(), "\tone\r\n\t\ttwo\r\n");
}

// One message: the depth it is logged at, and the bytes it must add to each output.
struct MessageCase {
  const char* name;
  int depth;
  void (*log)();
  std::string file;
  std::string console;
};

// Names the case in test output.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

// Logs one message and collects both outputs.
class Messages : public Log, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(Messages, AddExactlyTheseBytes) {
  const MessageCase& c = GetParam();
  for (int i = 0; i < c.depth; ++i) LogIndent();
  const LogTail tail;
  ConsoleCapture console;
  c.log();
  EXPECT_EQ(console.Take(), c.console);
  EXPECT_EQ(tail.Appended(), c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Messages,
    ::testing::Values(
        MessageCase{"TraceAtDepth2", 2, [] { LogMessage("x"); }, "\t\tx\r\n", ""},
        MessageCase{"ErrorAtDepth2", 2, [] { LogError("x"); }, "\t\tx\r\n", "x\r\n"},
        MessageCase{"Formatted", 0, [] { LogError("%s=%02X", "n", 10); }, "n=0A\r\n", "n=0A\r\n"},
        // Only the first line of the file is indented; every LF becomes CR LF on both outputs.
        MessageCase{"LfInAnError", 1, [] { LogError("a\nb"); }, "\ta\r\nb\r\n", "a\r\nb\r\n"},
        MessageCase{"LfInATrace", 1, [] { LogMessage("a\nb"); }, "\ta\r\nb\r\n", ""},
        MessageCase{"TrailingLf", 1, [] { LogMessage("a\n"); }, "\ta\r\n\r\n", ""},
        // A text of a given length, as trace lines come: only its length is written, and an LF
        // in it is converted like any other.
        MessageCase{"TextOfALength", 1, [] { LogMessage("%.*s", 3, "abcdef"); }, "\tabc\r\n", ""},
        MessageCase{"EmptyText", 1, [] { LogError("%.*s", 0, "abc"); }, "\t\r\n", "\r\n"},
        MessageCase{"LfInAText", 0, [] { LogError("%.*s", 3, "a\nbc"); }, "a\r\nb\r\n",
                    "a\r\nb\r\n"},
        // A level at or below a threshold passes it: file 5, console 2.
        MessageCase{"LevelBelowZero", 1, [] { Print(-1, "m"); }, "\tm\r\n", "m\r\n"},
        MessageCase{"Level2", 1, [] { Print(2, "m"); }, "\tm\r\n", "m\r\n"},
        MessageCase{"Level3", 1, [] { Print(3, "m"); }, "\tm\r\n", ""},
        MessageCase{"Level5", 1, [] { Print(5, "m"); }, "\tm\r\n", ""},
        MessageCase{"Level6", 1, [] { Print(6, "m"); }, "", ""},
        MessageCase{"Level1000", 1, [] { Print(1000, "m"); }, "", ""}),
    [](const ::testing::TestParamInfo<MessageCase>& p) { return p.param.name; });

// A message no output takes is never formatted: %n would store the count of characters so far.
TEST_F(Log, DroppedMessagesAreNotFormatted) {
  const LogTail tail;
  int formatted = -1;
  Print(6, "abc%n", &formatted);
  Print(1000, "abc%n", &formatted);
  EXPECT_EQ(formatted, -1);
  EXPECT_EQ(tail.Appended(), "");

  Print(5, "abc%n", &formatted);  // the probe works where formatting does happen
  EXPECT_EQ(formatted, 3);
  EXPECT_EQ(tail.Appended(), "abc\r\n");
}

// Messages longer than the 8192-byte buffer are written in full.
TEST_F(Log, LongMessagesAreWrittenInFull) {
  for (const std::size_t length : {8191u, 8192u, 20000u}) {
    SCOPED_TRACE(length);
    std::string text(length, 'y');
    text.back() = 'z';
    const LogTail tail;
    ConsoleCapture console;
    LogError("%s", text.c_str());
    EXPECT_EQ(console.Take(), text + "\r\n");
    EXPECT_EQ(tail.Appended(), text + "\r\n");
  }
}

// The log holds "debug.log" sharing reads only, so a second writer, in this process as in
// another, is refused and truncates nothing.
TEST_F(Log, SecondWriterOfTheLogFileIsRefused) {
  LogMessage("kept");
  const std::string before = testing_support::ReadFileBytes("debug.log");
  platform::TextFile* second = platform::OpenTextForWriting("debug.log");
  EXPECT_EQ(second, nullptr);
  if (second != nullptr) platform::CloseText(second);
  EXPECT_EQ(testing_support::ReadFileBytes("debug.log"), before);
  EXPECT_NE(before.find("kept\r\n"), std::string::npos);
}

}  // namespace
