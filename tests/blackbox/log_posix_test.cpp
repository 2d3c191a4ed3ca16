// The built quorlex's "debug.log" on what only a POSIX host has: a log that is the output under
// another name, a pipe or a FIFO as much as a file, is left alone; a FIFO log whose reader never
// reads holds no decode up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/Inputs.h"
#include "tests/support/Model.h"
#include "tests/support/Process.h"
#include "tests/support/RunDir.h"
#include "tests/support/Samples.h"
#include "tests/support/SpecialFiles.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CrLfLines;
using testing_support::ExampleInput;
using testing_support::ExampleOutput;

const std::string kNoLog = "couldn't open log file (debug.log)";

// A reading end of a FIFO that the test holds open without ever waiting on it; closed with the
// object.
struct Reader {
  explicit Reader(const fs::path& fifo)
      : fd(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~Reader() {
    if (fd >= 0) close(fd);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  int fd;
};

class LogPosix : public testing_support::BlackBox {
 protected:
  void SetUp() override { Put("in.bin", ExampleInput()); }
};

// "debug.log" a link to standard output, and the output standard output by another name, as
// `ln -s /dev/stdout debug.log; quorlex in /dev/stdout | od -c`: the pipe carries the data alone.
TEST_F(LogPosix, ALogThatIsTheOutputPipeIsLeftAlone) {
  fs::create_symlink("/proc/self/fd/1", At("debug.log"));
  for (const char* output : {"/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(output);
    const auto run = Run({"in.bin", output});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.stdoutBytes, ExampleOutput());
    EXPECT_EQ(run.stderrBytes, CrLfLines({kNoLog}));
    EXPECT_TRUE(fs::is_symlink(At("debug.log")));
  }
}

// "debug.log" a link to the FIFO that is the output: the FIFO's reader gets the data alone.
TEST_F(LogPosix, ALogThatIsTheOutputFifoIsLeftAlone) {
  testing_support::NamedPipe pipe(Path(), testing_support::PipeUse::kProgramWrites);
  fs::create_symlink("pipe", At("debug.log"));
  ASSERT_EQ(fs::path(pipe.Path()), At("pipe"));
  const auto run = Run({"in.bin", "pipe"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stdoutBytes, CrLfLines({kNoLog}));
  pipe.EndWriting();
  EXPECT_EQ(pipe.ReadToEnd(testing_support::kHangSeconds), ExampleOutput());
  EXPECT_TRUE(fs::is_fifo(At("pipe")));
}

// A FIFO named "debug.log" that the test holds open and never reads: once its buffer is full, the
// write that would wait fails, which is said once, and the decode goes on to its end.
TEST_F(LogPosix, AFifoLogThatNoOneReadsHoldsNoDecodeUp) {
  const std::string input = testing_support::RepeatingStream(2048);
  const auto whole = testing_support::DecodeModel(input);
  Put("in.bin", input);
  ASSERT_EQ(mkfifo(At("debug.log").c_str(), 0600), 0);
  const Reader reader(At("debug.log"));
  ASSERT_GE(reader.fd, 0);
  testing_support::ProcessOptions options;
  options.timeoutSeconds = testing_support::kHangSeconds;
  const auto run = Run({"in.bin", "out.bin"}, options);
  // What the FIFO took before it was full is where the trace starts.
  std::string taken;
  char chunk[65536];
  for (ssize_t got = 0; (got = read(reader.fd, chunk, sizeof chunk)) > 0;) {
    taken.append(chunk, static_cast<std::size_t>(got));
  }
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stdoutBytes, CrLfLines({"couldn't write log file (debug.log)"}));
  EXPECT_TRUE(File("out.bin") == whole.output);
  ASSERT_GT(taken.size(), 0u);
  ASSERT_LT(taken.size(), whole.Trace().size());
  EXPECT_TRUE(whole.Trace().compare(0, taken.size(), taken) == 0);
}

}  // namespace
