// RunQuorlex with every operator new failing. Near the end of memory an exception may not be
// had either (the C++ runtime needs memory to throw one), so a run must not depend on operator
// new: the log's long messages and the file layer's handles take memory that cannot throw. Each
// case runs once as it is and once with the failing allocator armed for the call alone; the two
// must leave the same status, console, log lines and files, and hold no file afterwards. The one
// part that does take memory from operator new, the progress line on a terminal, must end the
// run as "out of memory".

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "stream/IFileStream.h"
#include "tests/support/Files.h"
#include "tests/support/Inputs.h"
#include "tests/support/LogTail.h"
#include "tests/support/Model.h"
#include "tests/support/Process.h"
#include "tests/support/Samples.h"
#include "tests/support/SpecialFiles.h"
#include "tests/unit/FailingAllocator.h"
#include "tests/unit/UnitSupport.h"
#include "tool/Quorlex.h"

namespace {

using testing_support::ExampleInput;

// What one call left behind.
struct Outcome {
  int status;
  std::string console;
  std::string log;
  std::string output;
};

// A command line, relative to a directory of its own that holds in.bin.
struct Case {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class OutOfMemory : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    testing_support::ResetLogDepth();
    testing_support::WriteFileBytes(dir_ / "in.bin", ExampleInput());
  }

  // The case's arguments with "{dir}" made the directory's path.
  std::vector<std::string> Args() const {
    std::vector<std::string> args = {"quorlex"};
    for (std::string arg : GetParam().args) {
      if (arg.rfind("{dir}", 0) == 0) arg = dir_.path().string() + arg.substr(5);
      args.push_back(arg);
    }
    return args;
  }

  // Runs the case, with operator new failing throughout the call when armed.
  Outcome Call(bool armed) const {
    std::filesystem::remove(dir_ / "out.bin");
    const std::vector<std::string> args = Args();
    std::vector<const char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const testing_support::LogTail tail;
    unit_support::ConsoleCapture console;
    unit_support::FailAllocations(armed);
    const int status = RunQuorlex(static_cast<int>(args.size()), argv.data());
    const bool failed = unit_support::AllocationFailed();
    unit_support::FailAllocations(false);
    EXPECT_FALSE(failed) << "the run asked operator new for memory";
    return {status, console.Take(), tail.Appended(),
            testing_support::ReadFileBytes(dir_ / "out.bin")};
  }

  testing_support::TempDir dir_;
};

TEST_P(OutOfMemory, RunNeedsNoOperatorNew) {
  const Outcome plain = Call(false);
  const Outcome starved = Call(true);
  EXPECT_EQ(starved.status, 0);
  EXPECT_EQ(starved.status, plain.status);
  EXPECT_EQ(starved.console, plain.console);
  EXPECT_EQ(starved.log, plain.log);
  EXPECT_EQ(starved.output, plain.output);

  // Both streams have closed: each file can be created again, which a hold would refuse.
  for (const char* name : {"in.bin", "out.bin"}) {
    IFileStream again;
    EXPECT_TRUE(again.Create((dir_ / name).string().c_str())) << name;
  }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param) { return param.param.name; }

// A path too long for any system, so its message is far longer than the log's own buffer.
const std::string kLongPath = "{dir}/" + std::string(130000, 'p');

INSTANTIATE_TEST_SUITE_P(Cases, OutOfMemory,
                         ::testing::Values(Case{"Decode", {"{dir}/in.bin", "{dir}/out.bin"}},
                                           Case{"LongInputPath", {kLongPath, "{dir}/out.bin"}},
                                           Case{"LongOutputPathAfterTheInputOpened",
                                                {"{dir}/in.bin", kLongPath}},
                                           Case{"UsageError", {"{dir}/in.bin"}}),
                         CaseName);

// When memory runs out for the progress line on a terminal: at its first draw, or at a later one,
// when the line is already on the screen and must still be cleared.
enum class FailAt { kFirstDraw, kLaterDraw };

class OutOfMemoryOnATerminal : public ::testing::TestWithParam<FailAt> {};

// A decode whose output goes to a pipe the test drains slowly, so it lasts until the progress line
// is drawn on any machine; the draw fails. The run stops with "out of memory" at the log's left
// margin, status 0, the output written so far kept, and both streams closed.
TEST_P(OutOfMemoryOnATerminal, FailingProgressLineEndsTheRun) {
  testing_support::ResetLogDepth();
  const unit_support::StderrOnTerminal terminal;
  if (!terminal.Available()) GTEST_SKIP() << "this host's tests cannot make a terminal";
  const testing_support::TempDir dir;
  const std::string input = testing_support::RepeatingStream(200000);
  testing_support::WriteFileBytes(dir / "in.bin", input);
  const std::string whole = testing_support::DecodeModel(input).output;
  const std::string in = (dir / "in.bin").string();
  testing_support::NamedPipe pipe(dir.path(), testing_support::PipeUse::kProgramWrites);
  const std::string out = pipe.Path();
  const char* const argv[] = {"quorlex", in.c_str(), out.c_str(), nullptr};

  const testing_support::LogTail tail;
  unit_support::ConsoleCapture console;
  // The reader's memory is all taken here, before any allocation is made to fail.
  std::string output(whole.size(), '\0');
  std::size_t received = 0;
  std::thread reader([&] {
    received =
        pipe.ReadSlowly(output.data(), output.size(), 8192, 0.05, testing_support::kHangSeconds);
  });
  bool drawn = false;
  // Armed for the later draw once the first one is on the terminal.
  std::thread arming;
  if (GetParam() == FailAt::kLaterDraw) {
    arming = std::thread([&] {
      drawn = terminal.AwaitOutput(testing_support::kHangSeconds);
      unit_support::FailAllocations(true);
    });
  } else {
    unit_support::FailAllocations(true);
  }
  const int status = RunQuorlex(3, argv);
  if (arming.joinable()) arming.join();
  const bool failed = unit_support::AllocationFailed();
  unit_support::FailAllocations(false);
  pipe.EndWriting();
  reader.join();
  output.resize(received);
  const std::string consoleText = console.Take();
  const std::string log = tail.Appended();
  testing_support::ResetLogDepth();

  if (GetParam() == FailAt::kLaterDraw) {
    ASSERT_TRUE(drawn) << "no progress line was drawn";
  }
  ASSERT_TRUE(failed) << "the decode ended before the progress line failed";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(consoleText, "out of memory\r\n");
  const std::string last = "\nout of memory\r\n";
  EXPECT_TRUE(log.size() > last.size() &&
              log.compare(log.size() - last.size(), last.size(), last) == 0)
      << log.substr(log.size() > 200 ? log.size() - 200 : 0);
  // The reader stopped short of the whole output because the run closed its end.
  EXPECT_TRUE(!output.empty() && output.size() < whole.size() &&
              whole.compare(0, output.size(), output) == 0)
      << output.size() << " bytes written";
  IFileStream again;
  EXPECT_TRUE(again.Create(in.c_str())) << in;
}

INSTANTIATE_TEST_SUITE_P(Draws, OutOfMemoryOnATerminal,
                         ::testing::Values(FailAt::kFirstDraw, FailAt::kLaterDraw),
                         [](const ::testing::TestParamInfo<FailAt>& param) {
                           return param.param == FailAt::kFirstDraw ? std::string("FirstDraw")
                                                                    : std::string("LaterDraw");
                         });

}  // namespace
