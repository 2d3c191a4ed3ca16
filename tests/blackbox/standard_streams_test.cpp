// The built quorlex with unusual standard streams: descriptors 0, 1 or 2 closed at the start (no
// file of the tool may take their place, so the console never lands in "debug.log"), and a
// console whose reader has gone (a failing console write is ignored and never ends the process).

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/RunDir.h"
#include "tests/support/Samples.h"

namespace {

using testing_support::CrLfLines;
using testing_support::ExampleInput;
using testing_support::ExampleOutput;
using testing_support::ExampleTrace;
using testing_support::ProcessOptions;

const std::string kMissing = CrLfLines({"couldn't open input file (missing.bin)"});
const std::string kUsage = CrLfLines({"usage: quorlex [in] [out]"});

// Standard descriptors closed at the start.
struct Closed {
  const char* name;
  std::vector<int> descriptors;
};

void PrintTo(const Closed& row, std::ostream* out) { *out << row.name; }

class ClosedDescriptors : public testing_support::BlackBox,
                          public ::testing::WithParamInterface<Closed> {};

// A decode and an error leave what they leave with every descriptor open; the console is only
// lost where standard output itself is closed.
TEST_P(ClosedDescriptors, ChangeNothingButTheLostConsole) {
  if (!testing_support::HostIsPosix()) GTEST_SKIP() << "descriptors are closed on POSIX only";
  ProcessOptions options;
  options.closedDescriptors = GetParam().descriptors;
  bool stdoutClosed = false;
  bool stderrClosed = false;
  for (const int fd : options.closedDescriptors) {
    stdoutClosed = stdoutClosed || fd == 1;
    stderrClosed = stderrClosed || fd == 2;
  }
  if (stderrClosed && testing_support::UnderValgrind()) {
    GTEST_SKIP() << "valgrind does not start without a standard error of its own";
  }

  Put("in.bin", ExampleInput());
  const auto decoded = Run({"in.bin", "out.bin"}, options);
  EXPECT_EQ(decoded.exitStatus, 0);
  EXPECT_EQ(decoded.stdoutBytes, "");
  EXPECT_EQ(File("out.bin"), ExampleOutput());
  EXPECT_EQ(Log(), ExampleTrace());

  // A message longer than standard output's buffer is written while the log is still open; a
  // log on descriptor 1 would get it twice.
  const std::string missing(10000, 'm');
  const std::string message = CrLfLines({"couldn't open input file (" + missing + ")"});
  const auto failed = Run({missing, "new.bin"}, options);
  EXPECT_EQ(failed.exitStatus, 0);
  // Compared whole, but not printed: 10,000 characters tell nothing.
  EXPECT_TRUE(failed.stdoutBytes == (stdoutClosed ? "" : message)) << failed.stdoutBytes.size();
  EXPECT_TRUE(Log() == message) << Log().size() << " bytes of log";
  EXPECT_FALSE(testing_support::Exists(At("new.bin")));
}

std::string RowName(const ::testing::TestParamInfo<Closed>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Rows, ClosedDescriptors,
                         ::testing::Values(Closed{"Input", {0}}, Closed{"Output", {1}},
                                           Closed{"Error", {2}}, Closed{"AllThree", {0, 1, 2}}),
                         RowName);

// Standard output is a pipe whose reader left before the run: every path still ends normally
// with status 0, and the log is whole.
TEST(ConsoleReaderGone, WritesFailQuietly) {
  ProcessOptions options;
  options.stdoutReadLimit = 0;
  struct Case {
    std::vector<std::string> args;
    std::string log;
    std::string output;
  };
  const std::vector<Case> cases = {{{}, kUsage, "<missing>"},
                                   {{"missing.bin", "out.bin"}, kMissing, "<missing>"},
                                   {{"in.bin", "out.bin"}, ExampleTrace(), ExampleOutput()}};
  for (const Case& c : cases) {
    testing_support::RunDir dir;
    dir.Put("in.bin", ExampleInput());
    const auto result = dir.Run(c.args, options);
    EXPECT_EQ(result.signal, 0) << c.log;
    EXPECT_EQ(result.exitStatus, 0) << c.log;
    EXPECT_EQ(dir.Log(), c.log);
    EXPECT_EQ(dir.File("out.bin"), c.output);
  }
}

}  // namespace
