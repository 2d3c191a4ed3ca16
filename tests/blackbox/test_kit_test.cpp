// The test kit's own promises, which every suite that runs a program leans on: a reader of a
// named pipe never outwaits the run it reads, a reader that has all it takes lets the writer fail
// rather than wait, a machine device bound for a child leaves the test's file as it was, and a
// child that cannot start its program says why.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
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

namespace fs = std::filesystem;
using testing_support::kHangSeconds;
using testing_support::NamedPipe;
using testing_support::PipeUse;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The id of the file system that path lies on, or -1 when it cannot be had.
long long FileSystemOf(const fs::path& path) {
  struct stat info {};
  return stat(path.string().c_str(), &info) == 0 ? static_cast<long long>(info.st_dev) : -1;
}

// One way of reading a pipe, and the count of bytes it got.
struct PipeRead {
  const char* name;
  std::function<std::size_t(NamedPipe&)> read;
};

// A run that ended before its program opened the pipe (it could not start, or failed first):
// once the test has called EndWriting, each read ends at once with nothing, however long it was
// told to wait. A reader that missed the end would wait out its whole time, kHangSeconds.
TEST(TestKit, EveryReadOfAPipeThatNoProgramOpenedEndsAtEndWriting) {
  const std::vector<PipeRead> reads = {
      {"WaitForBytes",
       [](NamedPipe& pipe) { return pipe.WaitForBytes(kHangSeconds) ? std::size_t{1} : 0; }},
      {"ReadToEnd", [](NamedPipe& pipe) { return pipe.ReadToEnd(kHangSeconds).size(); }},
      {"ReadOnceAndClose",
       [](NamedPipe& pipe) { return pipe.ReadOnceAndClose(kHangSeconds).size(); }},
      {"ReadSlowly",
       [](NamedPipe& pipe) {
         char buffer[16];
         return pipe.ReadSlowly(buffer, sizeof buffer, 4, 0.01, kHangSeconds);
       }},
  };
  for (const PipeRead& read : reads) {
    SCOPED_TRACE(read.name);
    const testing_support::TempDir dir;
    NamedPipe pipe(dir.path(), PipeUse::kProgramWrites);
    const auto started = Clock::now();
    std::size_t got = 1;
    std::thread reader([&] { got = read.read(pipe); });
    pipe.EndWriting();
    reader.join();
    EXPECT_EQ(got, 0u);
    EXPECT_LT(SecondsSince(started), kHangSeconds / 2);
  }
}

// A reader that stops at its buffer's end lets go of the pipe, so the run, whose output is far
// larger, meets a failed write and ends, instead of waiting on a pipe nobody reads until the
// kit's ceiling stops it.
TEST(TestKit, AReaderWhoseBufferIsFullLetsTheWriterFail) {
  const testing_support::RunDir dir;
  const std::string input = testing_support::RepeatingStream(4096);
  dir.Put("in.bin", input);
  NamedPipe pipe(dir.Path(), PipeUse::kProgramWrites);
  std::string taken(4096, '\0');
  std::thread reader(
      [&] { taken.resize(pipe.ReadSlowly(taken.data(), taken.size(), 1024, 0, kHangSeconds)); });
  testing_support::ProcessOptions options;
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
  ASSERT_FALSE(result.timedOut) << "the run waited on a reader that had stopped";
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes,
            testing_support::CrLfLines({"couldn't write output file (" + pipe.Path() + ")"}));
  EXPECT_EQ(taken, testing_support::DecodeModel(input).output.substr(0, 4096));
}

// The device is bound in the child's own namespace only: after the run the test's file is the
// empty file it was, on the directory's own file system, with no mount left over it.
TEST(TestKit, ADeviceBoundForAChildLeavesTheTestsFileAsItWas) {
  const std::string whyNot = testing_support::WhyNoDevice("/dev/zero");
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  const testing_support::RunDir dir;
  dir.Put("in.bin", testing_support::ExampleInput());
  testing_support::ProcessOptions options;
  options.devices = {{"/dev/zero", dir.At("zero").string()}};
  // The zero device has no size, so the decoder refuses it: only the device does that.
  const auto run = dir.Run({"zero", "out.bin"}, options);
  EXPECT_EQ(run.stdoutBytes, testing_support::CrLfLines({"couldn't open input file (zero)"}));
  EXPECT_TRUE(fs::is_regular_file(dir.At("zero")));
  EXPECT_EQ(dir.File("zero"), "");
  // Where the bind outlived the child, the name would lie on another file system.
  EXPECT_EQ(FileSystemOf(dir.At("zero")), FileSystemOf(dir.Path()));
}

// A child that cannot start its program says so and why, rather than end as if the program had
// failed.
TEST(TestKit, AProgramThatCannotStartIsTheTestsFailure) {
  if (!testing_support::HostIsPosix() || testing_support::UnderEmulator()) {
    GTEST_SKIP() << "the child's own report needs a POSIX host that starts programs itself";
  }
  const testing_support::TempDir dir;
  const std::string missing = (dir / "no such program").string();
  try {
    testing_support::RunProcess(missing, {}, dir.path().string());
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("starting the program: No such file or directory"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
