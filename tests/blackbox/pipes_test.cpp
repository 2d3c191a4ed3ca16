// Pipes, FIFOs and devices on either side of the built quorlex. An input must have a size, so
// anything else is refused before the output is touched, and opening it never waits for a
// writer. An output pipe is only written, so a reader that leaves makes the next write fail, and
// the run ends at once with the write-failure path.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Inputs.h"
#include "tests/support/Model.h"
#include "tests/support/Process.h"
#include "tests/support/RunDir.h"
#include "tests/support/Samples.h"
#include "tests/support/SpecialFiles.h"

namespace {

using testing_support::CrLfLines;
using testing_support::DecodeModel;
using testing_support::ExampleInput;
using testing_support::ExampleOutput;
using testing_support::ExampleTrace;
using testing_support::Exists;
using testing_support::kHangSeconds;
using testing_support::NamedPipe;
using testing_support::PipeUse;
using testing_support::ProcessOptions;
using testing_support::StdinFrom;

// A decode whose output is far larger than a pipe holds, so the writer waits for its reader.
const std::string& LongInput() {
  static const std::string input = testing_support::RepeatingStream(2048);
  return input;
}

// Whether log is the trace of input cut by a write that failed, then message: the model's trace
// of an output that refuses the last token the log shows, and no further line.
::testing::AssertionResult StoppedByFailedWrite(const std::string& input, const std::string& log,
                                                const std::string& message) {
  const std::string tail = CrLfLines({"\t### EOF", message});
  if (log.size() < tail.size() || log.compare(log.size() - tail.size(), tail.size(), tail) != 0) {
    return ::testing::AssertionFailure() << "the log does not end in \"### EOF\" and " << message;
  }
  std::size_t shown = 0;
  for (std::size_t at = 0; at + 1 < log.size() - tail.size(); at = log.find('\n', at) + 1) ++shown;
  const auto whole = DecodeModel(input);
  if (shown == 0 || shown > whole.lines.size() || !whole.lines[shown - 1].IsToken()) {
    return ::testing::AssertionFailure()
           << "the log does not stop at a token after " << shown << " lines";
  }
  const std::string expected =
      DecodeModel(input, whole.lines[shown - 1].outputEnd - 1).Trace() + CrLfLines({message});
  if (log != expected) return ::testing::AssertionFailure() << "the trace differs from the model's";
  return ::testing::AssertionSuccess();
}

// Whether bytes is a non-empty start of what input decodes to.
::testing::AssertionResult StartOfOutput(const std::string& input, const std::string& bytes) {
  const std::string output = DecodeModel(input).output;
  if (bytes.empty() || output.compare(0, bytes.size(), bytes) != 0) {
    return ::testing::AssertionFailure() << bytes.size() << " bytes that do not start the output";
  }
  return ::testing::AssertionSuccess();
}

// An input without a size, and how the run gets it.
struct UnsizedInput {
  const char* name;
  // The input argument; "{pipe}" stands for a named pipe that nobody writes to.
  std::string path;
  StdinFrom stdinFrom;
  // Whether the row needs POSIX paths.
  bool posixOnly;
};

void PrintTo(const UnsizedInput& row, std::ostream* out) { *out << row.name; }

class UnsizedInputs : public testing_support::BlackBox,
                      public ::testing::WithParamInterface<UnsizedInput> {};

// The output, existing or not, is neither created nor truncated; the open does not wait for a
// writer that never comes.
TEST_P(UnsizedInputs, AreRefusedBeforeTheOutputIsTouched) {
  const UnsizedInput& row = GetParam();
  if (row.posixOnly && !testing_support::HostIsPosix()) GTEST_SKIP() << "POSIX paths only";
  Put("out.bin", "keep");
  for (const std::string out : {"out.bin", "new.bin"}) {
    NamedPipe pipe(Path(), PipeUse::kProgramReads);
    const std::string path = row.path == "{pipe}" ? pipe.Path() : row.path;
    ProcessOptions options;
    options.stdinFrom = row.stdinFrom;
    options.stdinSource = ExampleInput();
    options.timeoutSeconds = kHangSeconds;
    const auto result = Run({path, out}, options);
    const std::string message = CrLfLines({"couldn't open input file (" + path + ")"});
    EXPECT_FALSE(result.timedOut) << out;
    EXPECT_EQ(result.exitStatus, 0) << out;
    EXPECT_EQ(result.stdoutBytes, message) << out;
    EXPECT_EQ(Log(), message) << out;
  }
  EXPECT_EQ(File("out.bin"), "keep");
  EXPECT_FALSE(Exists(At("new.bin")));
}

std::string RowName(const ::testing::TestParamInfo<UnsizedInput>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnsizedInputs,
    ::testing::Values(
        // A FIFO on POSIX, \\.\pipe\... on Windows; nothing is ever written to it.
        UnsizedInput{"NamedPipe", "{pipe}", StdinFrom::kEmpty, false},
        // cat in.qlx | quorlex /dev/stdin out
        UnsizedInput{"DevStdinFromAPipe", "/dev/stdin", StdinFrom::kPipe, true},
        // quorlex <(cat in.qlx) out: the shell's /dev/fd/N names a pipe too
        UnsizedInput{"DevFdOfAPipe", "/dev/fd/0", StdinFrom::kPipe, true}),
    RowName);

// quorlex /dev/stdin out < in.qlx: standard input is then the regular file itself.
TEST(DevStdin, FromARegularFileDecodes) {
  if (!testing_support::HostIsPosix()) GTEST_SKIP() << "POSIX paths only";
  testing_support::RunDir dir;
  dir.Put("in.bin", ExampleInput());
  ProcessOptions options;
  options.stdinFrom = StdinFrom::kFile;
  options.stdinSource = dir.At("in.bin").string();
  const auto result = dir.Run({"/dev/stdin", "out.bin"}, options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, "");
  EXPECT_EQ(dir.File("out.bin"), ExampleOutput());
  EXPECT_EQ(dir.Log(), ExampleTrace());
}

// A reader that takes one read and leaves: the run, which would otherwise wait for ever on the
// full pipe, takes the write-failure path and ends; what the reader got is the start of the
// output.
TEST(PipeOutput, ReaderThatLeavesAfterOneReadEndsTheRun) {
  testing_support::RunDir dir;
  dir.Put("in.bin", LongInput());
  NamedPipe pipe(dir.Path(), PipeUse::kProgramWrites);
  std::string got;
  std::thread reader([&] { got = pipe.ReadOnceAndClose(kHangSeconds); });
  ProcessOptions options;
  options.timeoutSeconds = kHangSeconds;
  testing_support::ProcessResult result;
  try {
    result = dir.Run({"in.bin", pipe.Path()}, options);
  } catch (...) {
    pipe.EndWriting();
    reader.join();
    throw;
  }
  pipe.EndWriting();
  reader.join();

  ASSERT_FALSE(result.timedOut) << "the run did not end after its reader left";
  const std::string message = "couldn't write output file (" + pipe.Path() + ")";
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, CrLfLines({message}));
  EXPECT_TRUE(StartOfOutput(LongInput(), got));
  EXPECT_TRUE(StoppedByFailedWrite(LongInput(), dir.Log(), message));
}

// quorlex big.qlx /dev/stdout | head -c 10: the console shares the broken pipe, so only the log
// tells.
TEST(PipeOutput, StandardOutputWhoseReaderLeaves) {
  if (!testing_support::HostIsPosix()) GTEST_SKIP() << "POSIX paths only";
  testing_support::RunDir dir;
  dir.Put("in.bin", LongInput());
  ProcessOptions options;
  options.stdoutReadLimit = 10;
  options.timeoutSeconds = kHangSeconds;
  const auto result = dir.Run({"in.bin", "/dev/stdout"}, options);
  ASSERT_FALSE(result.timedOut) << "the run did not end after its reader left";
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, DecodeModel(LongInput()).output.substr(0, 10));
  EXPECT_TRUE(
      StoppedByFailedWrite(LongInput(), dir.Log(), "couldn't write output file (/dev/stdout)"));
}

}  // namespace
