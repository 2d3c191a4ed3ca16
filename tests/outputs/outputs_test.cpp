// The rules for inputs and outputs that the three programs share, on every host: the same words
// for the same failure in quorlex-pack and quorlex-view, a name quoted so that a message stays
// one line, "-" for standard input and output, an existing output kept or replaced as each
// program's rules say, write protection, the sharing rules of the decoder, and of two decodes
// started at the same instant, exactly one traced.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "stream/IFileStream.h"
#include "tests/outputs/OutputsSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Inputs.h"
#include "tests/support/Model.h"
#include "tests/support/Reasons.h"
#include "tests/support/Samples.h"
#include "tests/support/SpecialFiles.h"

namespace {

namespace fs = std::filesystem;
using outputs::Console;
using outputs::Program;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

struct FailureRow {
  const char* name;
  // The two paths, with the names the message gives the failing one.
  std::string in;
  std::string out;
  std::string failing;
  std::string reason;
};

// Each failure is said by both programs in the same words, "program: path: reason", with exit
// status 1 and nothing left behind.
TEST(Outputs, BothProgramsSayTheSameForTheSameFailure) {
  using testing_support::ReasonIsADirectory;
  using testing_support::ReasonNoSuchDirectory;
  using testing_support::ReasonNoSuchFile;
  const FailureRow rows[] = {
      {"a missing input", "missing", "out", "missing", ReasonNoSuchFile()},
      {"a directory as input", "sub", "out", "sub", ReasonIsADirectory()},
      {"an output in a missing directory", "in", "none/out", "none/out", ReasonNoSuchDirectory()},
      {"a directory as output", "in", "sub", "sub", ReasonIsADirectory()},
  };
  for (const FailureRow& row : rows) {
    for (const Program program : {Program::kPack, Program::kView}) {
      SCOPED_TRACE(std::string(row.name) + ", " + outputs::NameOf(program));
      TempDir dir;
      WriteFileBytes(dir / "in",
                     program == Program::kPack ? outputs::Text() : testing_support::ExampleInput());
      fs::create_directory(dir / "sub");
      const auto run = outputs::Run(program, {row.in, row.out}, dir.path());
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.stderrBytes, Console(std::string(outputs::NameOf(program)) + ": " +
                                         row.failing + ": " + row.reason + "\n"));
      EXPECT_EQ(run.stdoutBytes, "");
      EXPECT_EQ(outputs::Names(dir.path()), (std::set<std::string>{"in", "sub"}));
      EXPECT_TRUE(fs::is_empty(dir / "sub"));
    }
  }
}

// A name that no line may hold as it is, as one with a line end that would forge a message of
// its own, is quoted in the message, which stays one line: the same for both programs.
TEST(Outputs, AMessageNamesAFileOnOneLine) {
  const std::string forged = "e\nquorlex-pack: in: fake";
  for (const Program program : {Program::kPack, Program::kView}) {
    SCOPED_TRACE(outputs::NameOf(program));
    TempDir dir;
    WriteFileBytes(dir / "in",
                   program == Program::kPack ? outputs::Text() : testing_support::ExampleInput());
    for (const auto& args : {std::vector<std::string>{forged, "out"},
                             std::vector<std::string>{"in", forged + "/out"}}) {
      const auto run = outputs::Run(program, args, dir.path());
      EXPECT_EQ(run.exitStatus, 1);
      const std::string start = std::string(outputs::NameOf(program)) +
                                ": \"e\\nquorlex-pack: in: fake" +
                                (args[0] == forged ? "\": " : "/out\": ");
      const std::string& err = run.stderrBytes;
      EXPECT_EQ(err.rfind(Console(start), 0), 0u) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
    EXPECT_EQ(outputs::Names(dir.path()), (std::set<std::string>{"in"}));
  }
}

// "-" is standard input as an input and standard output as an output, for both programs, and
// the data reaches standard output byte for byte.
TEST(Outputs, DashIsStandardInputAndOutput) {
  TempDir dir;
  WriteFileBytes(dir / "text", outputs::Text());
  WriteFileBytes(dir / "in.qlx", testing_support::ExampleInput());
  testing_support::ProcessOptions fromText;
  fromText.stdinFrom = testing_support::StdinFrom::kFile;
  fromText.stdinSource = (dir / "text").string();
  testing_support::ProcessOptions fromQlx = fromText;
  fromQlx.stdinSource = (dir / "in.qlx").string();

  const auto piped = outputs::Run(Program::kPack, {"-", "-"}, dir.path(), fromText);
  EXPECT_EQ(piped.exitStatus, 0);
  EXPECT_EQ(piped.stderrBytes, "");
  EXPECT_TRUE(outputs::Decoded(piped.stdoutBytes) == outputs::Text());

  const auto packedIn = outputs::Run(Program::kPack, {"-", "packed"}, dir.path(), fromText);
  EXPECT_EQ(packedIn.exitStatus, 0);
  EXPECT_EQ(packedIn.stdoutBytes + packedIn.stderrBytes, "");
  EXPECT_TRUE(ReadFileBytes(dir / "packed") == piped.stdoutBytes);

  const auto shown = outputs::Run(Program::kView, {"in.qlx", "-"}, dir.path());
  EXPECT_EQ(shown.exitStatus, 0);
  EXPECT_EQ(shown.stderrBytes, "");
  EXPECT_TRUE(outputs::IsReport(shown.stdoutBytes));

  const auto read = outputs::Run(Program::kView, {"-", "r.html"}, dir.path(), fromQlx);
  EXPECT_EQ(read.exitStatus, 0);
  EXPECT_EQ(read.stdoutBytes + read.stderrBytes, "");
  EXPECT_TRUE(outputs::IsReport(ReadFileBytes(dir / "r.html")));
  EXPECT_EQ(outputs::Names(dir.path()),
            (std::set<std::string>{"in.qlx", "packed", "r.html", "text"}));
}

// Whether path may be written by its owner.
bool Writable(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

void WriteProtect(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

struct ExistingRow {
  const char* name;
  Program program;
  std::vector<std::string> args;
  bool writeProtected;
  // The exit status, and the reason when it is 1.
  int exitStatus;
  std::string reason;
};

// An existing output: the packer keeps it without -f, as gzip does, the view replaces its report
// as a compiler does; a write-protected one is replaced by neither without -f, and stays
// write-protected when replaced.
TEST(Outputs, AnExistingOutputIsKeptOrReplacedAsTheRulesSay) {
  const ExistingRow rows[] = {
      {"packer", Program::kPack, {"in", "out"}, false, 1, "already exists"},
      {"packer, forced", Program::kPack, {"-f", "in", "out"}, false, 0, ""},
      {"packer, write-protected", Program::kPack, {"in", "out"}, true, 1, "already exists"},
      {"packer, write-protected, forced", Program::kPack, {"--force", "in", "out"}, true, 0, ""},
      {"view", Program::kView, {"in", "out"}, false, 0, ""},
      {"view, write-protected", Program::kView, {"in", "out"}, true, 1, "write-protected"},
      {"view, write-protected, forced", Program::kView, {"-f", "in", "out"}, true, 0, ""},
  };
  for (const ExistingRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFileBytes(dir / "in", row.program == Program::kPack ? outputs::Text()
                                                             : testing_support::ExampleInput());
    WriteFileBytes(dir / "out", "the old output");
    if (row.writeProtected) WriteProtect(dir / "out");
    const auto run = outputs::Run(row.program, row.args, dir.path());
    EXPECT_EQ(run.exitStatus, row.exitStatus);
    EXPECT_EQ(run.stdoutBytes, "");
    EXPECT_EQ(outputs::Names(dir.path()), (std::set<std::string>{"in", "out"}));
    EXPECT_EQ(Writable(dir / "out"), !row.writeProtected);
    const std::string out = ReadFileBytes(dir / "out");
    if (row.exitStatus == 0) {
      EXPECT_EQ(run.stderrBytes, "");
      EXPECT_TRUE(row.program == Program::kPack ? outputs::Decoded(out) == outputs::Text()
                                                : outputs::IsReport(out));
    } else {
      EXPECT_EQ(run.stderrBytes,
                Console(std::string(outputs::NameOf(row.program)) + ": out: " + row.reason + "\n"));
      EXPECT_EQ(out, "the old output");
    }
  }
}

// A file that another holder has created and shares with nobody is refused as an input by all
// three programs, and keeps its content.
TEST(Outputs, AnInputHeldWithoutSharingIsRefusedByEveryProgram) {
  TempDir dir;
  auto holder = std::make_unique<IFileStream>();
  ASSERT_TRUE(holder->Create((dir / "held").string().c_str()));
  holder->WriteBuf(testing_support::ExampleInput().data(),
                   static_cast<std::uint32_t>(testing_support::ExampleInput().size()));
  for (const Program program : {Program::kPack, Program::kView}) {
    SCOPED_TRACE(outputs::NameOf(program));
    const auto run = outputs::Run(program, {"held", "out"}, dir.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.stderrBytes, Console(std::string(outputs::NameOf(program)) +
                                       ": held: " + testing_support::ReasonInUse() + "\n"));
  }
  const auto decoded = outputs::Run(Program::kQuorlex, {"held", "out"}, dir.path());
  EXPECT_EQ(decoded.exitStatus, 0);
  EXPECT_EQ(decoded.stdoutBytes, "couldn't open input file (held)\r\n");
  EXPECT_EQ(outputs::Names(dir.path()), (std::set<std::string>{"debug.log", "held"}));
  // Let go first: on Windows the test itself may not read a file it holds sharing nothing.
  holder.reset();
  EXPECT_EQ(ReadFileBytes(dir / "held"), testing_support::ExampleInput());
}

// An existing output that another open holds is not replaced under it, as Windows refuses to
// move a file over one that is open: the run fails and the output keeps its bytes.
TEST(Outputs, AnOutputHeldByAnotherOpenIsNotReplaced) {
  for (const Program program : {Program::kPack, Program::kView}) {
    SCOPED_TRACE(outputs::NameOf(program));
    TempDir dir;
    WriteFileBytes(dir / "in",
                   program == Program::kPack ? outputs::Text() : testing_support::ExampleInput());
    WriteFileBytes(dir / "out", "the old output");
    {
      IFileStream reader;
      ASSERT_TRUE(reader.Open((dir / "out").string().c_str()));
      const auto run = outputs::Run(program, {"-f", "in", "out"}, dir.path());
      EXPECT_EQ(run.exitStatus, 1);
      const std::string prefix = std::string(outputs::NameOf(program)) + ": out: ";
      EXPECT_EQ(run.stderrBytes.rfind(prefix, 0), 0u) << run.stderrBytes;
      if (testing_support::HostIsPosix()) {
        EXPECT_EQ(run.stderrBytes, prefix + testing_support::ReasonInUse() + "\n");
      }
    }
    EXPECT_EQ(ReadFileBytes(dir / "out"), "the old output");
    EXPECT_EQ(outputs::Names(dir.path()), (std::set<std::string>{"in", "out"}));
  }
}

// A temporary file's name is short whatever the output's, so an output name as long as the file
// system allows still works. Windows keeps paths within 260 bytes, so it has no such name.
TEST(Outputs, TheLongestOutputNamesAreWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "a 255-byte name passes the 260-byte path limit of the ANSI file API";
#endif
  for (const Program program : {Program::kPack, Program::kView}) {
    for (const std::size_t length : {std::size_t{251}, std::size_t{255}}) {
      SCOPED_TRACE(std::string(outputs::NameOf(program)) + ", " + std::to_string(length));
      TempDir dir;
      WriteFileBytes(dir / "in",
                     program == Program::kPack ? outputs::Text() : testing_support::ExampleInput());
      const std::string name(length, 'n');
      const auto run = outputs::Run(program, {"in", name}, dir.path());
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.stderrBytes, "");
      EXPECT_EQ(outputs::Names(dir.path()), (std::set<std::string>{"in", name}));
    }
  }
}

// A decode whose output outgrows the pipe it goes to, so that its run cannot end before the test
// reads the pipe: 4 KiB pipes on Windows, 64 KiB on Linux.
const std::string& BlockingInput() {
  static const std::string input =
      testing_support::RepeatingStream(testing_support::HostIsPosix() ? 520 : 40);
  return input;
}

// Two decodes in dir, started at the same instant from one gate, each into a named pipe of its
// own that the test reads only once both have written to it, so that both are running, their
// logs settled, before either can end. Returns what each printed.
std::vector<std::string> DecodeTogether(const fs::path& dir) {
  testing_support::StartGate gate;
  std::mutex mutex;
  std::condition_variable started;
  int count = 0;
  testing_support::ProcessOptions options;
  options.startGate = &gate;
  options.timeoutSeconds = testing_support::kHangSeconds;
  options.onStarted = [&](long /*processId*/) {
    const std::lock_guard<std::mutex> lock(mutex);
    ++count;
    started.notify_all();
  };
  std::vector<std::unique_ptr<testing_support::NamedPipe>> pipes;
  for (const char* side : {"a", "b"}) {
    fs::create_directory(dir / side);
    pipes.push_back(std::make_unique<testing_support::NamedPipe>(
        dir / side, testing_support::PipeUse::kProgramWrites));
  }
  std::vector<std::string> consoles(2, "<not started>");
  std::vector<std::thread> runs;
  for (std::size_t k = 0; k < 2; ++k) {
    runs.emplace_back([&, k] {
      try {
        consoles[k] =
            outputs::Run(Program::kQuorlex, {"in.qlx", pipes[k]->Path()}, dir, options).stdoutBytes;
      } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex);
        count = 2;
        started.notify_all();
      }
      pipes[k]->EndWriting();
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    started.wait(lock, [&] { return count == 2; });
  }
  gate.Open();
  bool bothRunning = true;
  for (const auto& pipe : pipes) {
    bothRunning = pipe->WaitForBytes(testing_support::kHangSeconds) && bothRunning;
  }
  std::vector<std::string> piped(2);
  std::vector<std::thread> readers;
  for (std::size_t k = 0; k < 2; ++k) {
    readers.emplace_back([&, k] { piped[k] = pipes[k]->ReadToEnd(testing_support::kHangSeconds); });
  }
  for (std::thread& reader : readers) reader.join();
  for (std::thread& run : runs) run.join();
  EXPECT_TRUE(bothRunning) << "a run wrote nothing to its pipe";
  const std::string output = testing_support::DecodeModel(BlockingInput()).output;
  EXPECT_TRUE(piped[0] == output && piped[1] == output) << "an output differs from the model's";
  return consoles;
}

// Two decodes started at the same instant in one directory, both running at once: every time,
// exactly one has the trace, and the other says it has none. Started from one gate, a race
// between the two opens of the log shows in most trials, so a few dozen show it for certain.
TEST(Outputs, OfTwoDecodesStartedTogetherExactlyOneIsTraced) {
  const int trials = testing_support::UnderValgrind()                                      ? 10
                     : testing_support::UnderEmulator() || !testing_support::HostIsPosix() ? 20
                                                                                           : 100;
  const std::string noLog = "couldn't open log file (debug.log)\r\n";
  const std::string trace = testing_support::DecodeModel(BlockingInput()).Trace();
  int unlucky = 0;
  for (int trial = 0; trial < trials && unlucky < 3; ++trial) {
    TempDir dir;
    WriteFileBytes(dir / "in.qlx", BlockingInput());
    WriteFileBytes(dir / "debug.log", "an old trace");
    const std::vector<std::string> consoles = DecodeTogether(dir.path());
    const bool oneEach = (consoles[0].empty() && consoles[1] == noLog) ||
                         (consoles[1].empty() && consoles[0] == noLog);
    if (!oneEach || ReadFileBytes(dir / "debug.log") != trace) {
      ++unlucky;
      ADD_FAILURE() << "trial " << trial << ": \"" << consoles[0] << "\", \"" << consoles[1]
                    << "\", the log " << (ReadFileBytes(dir / "debug.log") == trace ? "" : "not ")
                    << "the trace";
    }
  }
}

}  // namespace
