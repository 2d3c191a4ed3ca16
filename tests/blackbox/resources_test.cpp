// The built quorlex when the machine runs short: a file system that fills up under "debug.log"
// (said once on the console, the run goes on, exit status 0, the log ends in a whole line), a
// file-size limit (the same, and the output's failing write after it) and an address space too
// small for a long message (said as "out of memory", never an abort).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Inputs.h"
#include "tests/support/Model.h"
#include "tests/support/Process.h"
#include "tests/support/ProgramPaths.h"
#include "tests/support/RunDir.h"
#include "tests/support/Samples.h"
#include "tests/support/SpecialFiles.h"

namespace {

using testing_support::CrLfLines;
using testing_support::ReadFileBytes;

const std::string kLogFull = "couldn't write log file (debug.log)";

// Each test runs quorlex in a small file system of its own, mounted for it; the input, and the
// output unless the test says otherwise, live outside it.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!small_.Mounted()) GTEST_SKIP() << small_.WhyNot();
  }

  testing_support::ProcessResult Run(const std::vector<std::string>& args) const {
    return testing_support::RunProcess(testing_support::ProgramPath(0), args,
                                       small_.Path().string());
  }

  testing_support::SmallFileSystem small_{std::size_t{64} * 1024};
  testing_support::TempDir outside_;
};

// The trace outgrows the file system: the console says so once, and the output is whole.
TEST_F(FullDisk, LogThatFillsItIsSaidOnceAndTheRunGoesOn) {
  const std::string input = testing_support::RepeatingStream(2048);
  testing_support::WriteFileBytes(outside_ / "in.bin", input);
  const auto decoded = Run({(outside_ / "in.bin").string(), (outside_ / "out.bin").string()});
  const auto whole = testing_support::DecodeModel(input);
  const std::string log = ReadFileBytes(small_.Path() / "debug.log");
  EXPECT_EQ(decoded.exitStatus, 0);
  EXPECT_EQ(decoded.stdoutBytes, CrLfLines({kLogFull}));
  EXPECT_TRUE(ReadFileBytes(outside_ / "out.bin") == whole.output);
  // What the log holds is the start of the trace, cut where the file system filled, back to the
  // end of its last whole line.
  EXPECT_GT(log.size(), 0u);
  EXPECT_LT(log.size(), whole.Trace().size());
  EXPECT_TRUE(whole.Trace().compare(0, log.size(), log) == 0);
  EXPECT_EQ(log.substr(log.size() - std::min<std::size_t>(log.size(), 2)), "\r\n");
}

// Full before the run: no line of the log can be written, and the output's failure that follows
// still reaches the console.
TEST_F(FullDisk, FullFromTheStartStillShowsLaterErrors) {
  small_.Fill();
  testing_support::WriteFileBytes(outside_ / "in.bin", testing_support::ExampleInput());
  const auto result = Run({(outside_ / "in.bin").string(), "out.bin"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, CrLfLines({kLogFull, "couldn't write output file (out.bin)"}));
  EXPECT_EQ(ReadFileBytes(small_.Path() / "debug.log"), "");
  EXPECT_EQ(ReadFileBytes(small_.Path() / "out.bin"), "");
}

// An address-space limit is refused by AddressSanitizer's shadow memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The "ulimit -v 6000" with a 130,000-character path, over a range of limits, since the
// size a build needs to start differs from build to build: every run either cannot start at all
// (it leaves nothing), or ends with status 0 and says either the whole message or "out of
// memory". Some limit must give each of the two.
TEST(OutOfMemory, LongMessageUnderAnAddressSpaceLimit) {
  if (!testing_support::HostIsPosix()) GTEST_SKIP() << "no address-space limit on this host";
  if (testing_support::UnderEmulator()) {
    GTEST_SKIP() << "an emulator or valgrind needs the limited address space for itself";
  }
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under RLIMIT_AS";

  const std::string path(130000, 'p');
  const std::string whole = CrLfLines({"couldn't open input file (" + path + ")"});
  const std::string oom = CrLfLines({"out of memory"});
  const std::string noLog = CrLfLines({"couldn't open log file (debug.log)"});
  int said = 0;
  int outOfMemory = 0;
  constexpr std::uint64_t kKiB = 1024;
  for (std::uint64_t limit = 512 * kKiB; limit <= 24 * kKiB * kKiB; limit += 128 * kKiB) {
    testing_support::RunDir dir;
    testing_support::ProcessOptions options;
    options.addressSpaceLimit = limit;
    const auto result = dir.Run({path, "out.bin"}, options);
    const std::string log = dir.Log();
    if (result.stdoutBytes.empty() && log == "<missing>") continue;  // never started
    const std::string at = std::to_string(limit / 1024) + " KiB";
    EXPECT_EQ(result.signal, 0) << at;
    EXPECT_EQ(result.exitStatus, 0) << at;
    if (result.stdoutBytes == whole) {
      ++said;
      EXPECT_TRUE(log == whole) << at << ": " << log.substr(0, 200);
    } else if (result.stdoutBytes == oom) {
      ++outOfMemory;
      EXPECT_TRUE(log == oom) << at << ": " << log.substr(0, 200);
    } else if (result.stdoutBytes == noLog + oom || result.stdoutBytes == noLog + whole) {
      // The log itself could not be had: the file may have been made, but holds nothing.
      ++(result.stdoutBytes == noLog + oom ? outOfMemory : said);
      EXPECT_TRUE(log == "<missing>" || log.empty()) << at;
    } else {
      ADD_FAILURE() << at << ": " << result.stdoutBytes.substr(0, 200);
    }
    EXPECT_EQ(ReadFileBytes(dir.At("out.bin")), "<missing>") << at;
  }
  EXPECT_GT(outOfMemory, 0) << "no limit made the message run out of memory";
  EXPECT_GT(said, 0) << "no limit let the message through";
}

// The longest start of trace that ends in a whole line and holds at most size bytes.
std::string WholeLinesWithin(const std::string& trace, std::size_t size) {
  if (size >= trace.size()) return trace;
  const std::size_t lastEnd = size < 2 ? std::string::npos : trace.rfind("\r\n", size - 2);
  return lastEnd == std::string::npos ? std::string() : trace.substr(0, lastEnd + 2);
}

// A file-size limit (ulimit -f, the test kit's cap on what a child writes) is a failing write, as
// a full disk is, never a death by SIGXFSZ: the trace, which grows faster, stops first at its
// last whole line and says so, then the output stops at the limit and says so, with status 0.
TEST(FileSizeLimit, AWritePastItFailsAsOnAFullDisk) {
  if (!testing_support::HostIsPosix()) GTEST_SKIP() << "Windows caps no file's size";
  constexpr std::size_t kCap = 4096;
  const std::string input = testing_support::RepeatingStream(2048);
  const auto whole = testing_support::DecodeModel(input);
  ASSERT_GT(whole.output.size(), kCap);
  testing_support::RunDir dir;
  dir.Put("in.bin", input);
  testing_support::ProcessOptions options;
  options.fileSizeLimit = kCap;
  const auto run = dir.Run({"in.bin", "out.bin"}, options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stdoutBytes, CrLfLines({kLogFull, "couldn't write output file (out.bin)"}));
  EXPECT_TRUE(dir.File("out.bin") == whole.output.substr(0, kCap));
  const std::string log = dir.Log();
  const std::string expected = WholeLinesWithin(whole.Trace(), kCap);
  EXPECT_TRUE(log == expected) << log.size() << " bytes logged, " << expected.size() << " expected";
  EXPECT_GT(log.size(), kCap / 2);
}

}  // namespace
