// The sharing rules between processes: another process holds a file through IFileStream::Open,
// through IFileStream::Create, as its log, or straight through CreateFileA, while quorlex (or a
// second open by file_holder) is asked to open or create it. The holder runs that program itself,
// so the hold lasts exactly as long as it does. Two runs in one directory: the later one has no
// trace, says so, and leaves the first one's alone; a plain reader of "debug.log" keeps its bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Inputs.h"
#include "tests/support/Model.h"
#include "tests/support/Process.h"
#include "tests/support/ProgramPaths.h"
#include "tests/support/RunDir.h"
#include "tests/support/Samples.h"
#include "tests/support/SpecialFiles.h"

namespace fs = std::filesystem;
using testing_support::CrLfLines;
using testing_support::ExampleInput;
using testing_support::ExampleOutput;
using testing_support::ExampleTrace;
using testing_support::Exists;
using testing_support::ReadFileBytes;

namespace {

// What quorlex left behind when it ran under another process's hold.
struct HeldRun {
  int exitStatus;
  std::string stdoutBytes;
};

// quorlex (ProgramPath(0)) runs in the test directory; the holder (ProgramPath(1)) runs in its
// subdirectory "holder", so that the holder's own "debug.log" is a file of its own.
class Sharing : public testing_support::BlackBox {
 protected:
  void SetUp() override {
    fs::create_directory(HolderDir());
    Put("in.bin", ExampleInput());
  }

  fs::path HolderDir() const { return At("holder"); }

  // Runs quorlex with args while the holder holds heldPath (absolute) in mode.
  HeldRun RunHeld(const std::string& mode, const fs::path& heldPath, const std::string& text,
                  const std::vector<std::string>& args) {
    return RunHeldProgram(mode, heldPath, text, testing_support::ProgramPath(0), args);
  }

  // Runs program with args in the test directory while the holder holds heldPath in mode.
  HeldRun RunHeldProgram(const std::string& mode, const fs::path& heldPath, const std::string& text,
                         const std::string& program, const std::vector<std::string>& args) {
    const fs::path stdoutFile = At("quorlex-stdout.bin");
    std::vector<std::string> holderArgs = {
        mode, heldPath.string(), text, stdoutFile.string(), Path().string(), program};
    holderArgs.insert(holderArgs.end(), args.begin(), args.end());
    const auto holder = testing_support::RunProcess(testing_support::ProgramPath(1), holderArgs,
                                                    HolderDir().string());
    EXPECT_EQ(holder.stdoutBytes, "");
    return HeldRun{holder.exitStatus, ReadFileBytes(stdoutFile)};
  }
};

TEST_F(Sharing, FileHeldThroughOpenCanBeReadButNotCreated) {
  const auto read = RunHeld("open", At("in.bin"), "", {"in.bin", "out.bin"});
  EXPECT_EQ(read.exitStatus, 0);
  EXPECT_EQ(read.stdoutBytes, "");
  EXPECT_EQ(File("out.bin"), ExampleOutput());
  EXPECT_EQ(File("debug.log"), ExampleTrace());

  Put("other.bin", ExampleInput());
  const auto created = RunHeld("open", At("in.bin"), "", {"other.bin", "in.bin"});
  const std::string message = CrLfLines({"couldn't open output file (in.bin)"});
  EXPECT_EQ(created.exitStatus, 0);
  EXPECT_EQ(created.stdoutBytes, message);
  EXPECT_EQ(File("debug.log"), message);
  EXPECT_EQ(File("in.bin"), ExampleInput());
}

// A writer that shares nothing keeps readers out, and its file is never truncated under it.
TEST_F(Sharing, FileHeldThroughCreateCanBeNeitherReadNorCreated) {
  const auto read = RunHeld("create", At("held.bin"), "held", {"held.bin", "out.bin"});
  const std::string inputMessage = CrLfLines({"couldn't open input file (held.bin)"});
  EXPECT_EQ(read.exitStatus, 0);
  EXPECT_EQ(read.stdoutBytes, inputMessage);
  EXPECT_EQ(File("debug.log"), inputMessage);
  EXPECT_FALSE(Exists(At("out.bin")));
  EXPECT_EQ(File("held.bin"), "held");

  const auto created = RunHeld("create", At("held.bin"), "held", {"in.bin", "held.bin"});
  const std::string outputMessage = CrLfLines({"couldn't open output file (held.bin)"});
  EXPECT_EQ(created.exitStatus, 0);
  EXPECT_EQ(created.stdoutBytes, outputMessage);
  EXPECT_EQ(File("debug.log"), outputMessage);
  EXPECT_EQ(File("held.bin"), "held");
}

// Another process's log is held for writing, sharing reads only: neither Open, which does not
// share writing, nor Create, which shares nothing, can have it.
TEST_F(Sharing, AnotherProcesssLogCanBeNeitherReadNorCreated) {
  const std::string heldLog = "holder/debug.log";
  const auto read = RunHeld("log", HolderDir() / "debug.log", "held", {heldLog, "out.bin"});
  const std::string inputMessage = CrLfLines({"couldn't open input file (" + heldLog + ")"});
  EXPECT_EQ(read.exitStatus, 0);
  EXPECT_EQ(read.stdoutBytes, inputMessage);
  EXPECT_EQ(File("debug.log"), inputMessage);
  EXPECT_FALSE(Exists(At("out.bin")));
  EXPECT_EQ(File(heldLog), CrLfLines({"held"}));

  const auto created = RunHeld("log", HolderDir() / "debug.log", "held", {"in.bin", heldLog});
  const std::string outputMessage = CrLfLines({"couldn't open output file (" + heldLog + ")"});
  EXPECT_EQ(created.exitStatus, 0);
  EXPECT_EQ(created.stdoutBytes, outputMessage);
  EXPECT_EQ(File("debug.log"), outputMessage);
  EXPECT_EQ(File(heldLog), CrLfLines({"held"}));
}

// Opens in two processes, each pair chosen so that one rule alone decides: across processes
// the in-process table cannot see the holder, so only the file layer's locks can refuse.
struct AcrossCase {
  const char* name;
  const char* held;   // the holder's access and sharing, as file_holder's hold takes them
  const char* later;  // the other process's, as its try takes them
  bool allowed;
};

TEST_F(Sharing, EachRuleHoldsAcrossProcesses) {
  const AcrossCase rows[] = {
      {"held as by Create, a reader that shares writing", "w:none", "r:rw", false},
      {"held as by Open, a writer that shares all", "r:r", "w:rw", false},
      {"held as by Open, a reader that shares only writing", "r:r", "r:w", false},
      {"held by a writer that shares all, a reader that shares only reading", "w:rw", "r:r", false},
      {"readers that share reading", "r:r", "r:r", true},
      {"a writer and a reader that share all", "w:rw", "r:rw", true},
      {"writers that share writing", "w:w", "w:w", true},
  };
  constexpr int kGranted = 0;
  constexpr int kRefused = 3;
  Put("held.bin", "keep");
  for (const AcrossCase& row : rows) {
    SCOPED_TRACE(row.name);
    const auto run = RunHeldProgram(std::string("hold:") + row.held, At("held.bin"), "",
                                    testing_support::ProgramPath(1),
                                    {std::string("try:") + row.later, At("held.bin").string()});
    EXPECT_EQ(run.exitStatus, row.allowed ? kGranted : kRefused);
    EXPECT_EQ(File("held.bin"), "keep");
  }
}

// A file held through Create shares nothing with another process either: even a reader that
// shares reading and writing, which no program of the project opens, is refused.
TEST_F(Sharing, FileHeldThroughCreateRefusesEvenAReaderThatSharesAll) {
  constexpr int kRefused = 3;
  const auto run = RunHeldProgram("create", At("held.bin"), "held", testing_support::ProgramPath(1),
                                  {"try:r:rw", At("held.bin").string()});
  EXPECT_EQ(run.exitStatus, kRefused);
  EXPECT_EQ(File("held.bin"), "held");
}

// Once the holder has ended, the file is free again.
TEST_F(Sharing, HoldEndsWithTheHolder) {
  const auto held = RunHeld("create", At("held.bin"), "held", {"in.bin", "held.bin"});
  EXPECT_EQ(held.stdoutBytes, CrLfLines({"couldn't open output file (held.bin)"}));
  const auto freed = Run({"in.bin", "held.bin"});
  EXPECT_EQ(freed.exitStatus, 0);
  EXPECT_EQ(freed.stdoutBytes, "");
  EXPECT_EQ(File("held.bin"), ExampleOutput());
  EXPECT_EQ(File("debug.log"), ExampleTrace());
}

const std::string kNoLog = "couldn't open log file (debug.log)";

// A plain reader of "debug.log", which shares reading only, keeps the log's writer out: the run
// says so and decodes, and the reader's file keeps its bytes.
TEST_F(Sharing, LogHeldByAReaderKeepsItsBytes) {
  Put("debug.log", "the reader's bytes");
  const auto run = RunHeld("open", At("debug.log"), "", {"in.bin", "out.bin"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stdoutBytes, CrLfLines({kNoLog}));
  EXPECT_EQ(File("out.bin"), ExampleOutput());
  EXPECT_EQ(File("debug.log"), "the reader's bytes");
}

// A process holding its log in the very directory of a run: the run decodes as before without a
// trace of its own, and the holder's log keeps its one line.
TEST_F(Sharing, LogHeldInTheSameDirectory) {
  const fs::path heldLog = HolderDir() / "debug.log";
  testing_support::WriteFileBytes(HolderDir() / "in.bin", ExampleInput());
  const std::vector<std::string> holderArgs = {"log",
                                               heldLog.string(),
                                               "held",
                                               At("quorlex-stdout.bin").string(),
                                               HolderDir().string(),
                                               testing_support::ProgramPath(0),
                                               "in.bin",
                                               "out.bin"};
  const auto holder = testing_support::RunProcess(testing_support::ProgramPath(1), holderArgs,
                                                  HolderDir().string());
  EXPECT_EQ(holder.exitStatus, 0);
  EXPECT_EQ(holder.stdoutBytes, "");
  EXPECT_EQ(ReadFileBytes(At("quorlex-stdout.bin")), CrLfLines({kNoLog}));
  EXPECT_EQ(ReadFileBytes(HolderDir() / "out.bin"), ExampleOutput());
  EXPECT_EQ(ReadFileBytes(heldLog), CrLfLines({"held"}));
}

// Two runs of quorlex at once in one directory. The first writes to a pipe that the test does not
// read until the second has ended: once its first bytes are there, it holds its log, and it
// cannot finish, since its output is larger than the pipe holds.
TEST_F(Sharing, SecondRunInTheSameDirectoryHasNoTrace) {
  const std::string big = testing_support::RepeatingStream(2048);
  Put("big.bin", big);
  testing_support::NamedPipe pipe(Path(), testing_support::PipeUse::kProgramWrites);
  testing_support::ProcessOptions options;
  options.timeoutSeconds = testing_support::kHangSeconds;
  testing_support::ProcessResult first;
  std::thread firstRun([&] {
    try {
      first = Run({"big.bin", pipe.Path()}, options);
    } catch (...) {
      first.exitStatus = -2;
    }
    pipe.EndWriting();
  });
  const bool firstHoldsItsLog = pipe.WaitForBytes(testing_support::kHangSeconds);
  const auto second =
      firstHoldsItsLog ? Run({"in.bin", "out.bin"}) : testing_support::ProcessResult{};
  const std::string piped = pipe.ReadToEnd(testing_support::kHangSeconds);
  firstRun.join();

  ASSERT_TRUE(firstHoldsItsLog) << "the first run wrote nothing to its pipe";
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_EQ(second.stdoutBytes, CrLfLines({kNoLog}));
  EXPECT_EQ(File("out.bin"), ExampleOutput());

  // The first run's trace is byte for byte that of a run alone.
  const auto alone = testing_support::DecodeModel(big);
  EXPECT_FALSE(first.timedOut);
  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.stdoutBytes, "");
  EXPECT_TRUE(piped == alone.output) << piped.size() << " bytes through the pipe";
  EXPECT_TRUE(Log() == alone.Trace()) << "the first run's log differs from a run alone";
}

}  // namespace
