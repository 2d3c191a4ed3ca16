// The rules for outputs on what a Windows host has: the null device and the console, which are
// written in place and never replaced, and a named pipe, which gets the report as it is written.

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <thread>

#include "tests/outputs/OutputsSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Samples.h"
#include "tests/support/SpecialFiles.h"

namespace {

using outputs::Program;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

std::string InputOf(Program program) {
  return program == Program::kPack ? outputs::Text() : testing_support::ExampleInput();
}

// NUL, and CON where the run has a console: written as they are, with nothing left beside them.
TEST(OutputsWin32, DevicesAreWrittenInPlace) {
  const HANDLE console = CreateFileA("CON", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool hasConsole = console != INVALID_HANDLE_VALUE;
  if (hasConsole) CloseHandle(console);
  for (const Program program : {Program::kPack, Program::kView}) {
    for (const std::string device : {"NUL", "CON"}) {
      SCOPED_TRACE(std::string(outputs::NameOf(program)) + " " + device);
      if (device == "CON" && !hasConsole) {
        std::printf("skipped: this run has no console to write CON to\n");
        continue;
      }
      TempDir dir;
      WriteFileBytes(dir / "in", InputOf(program));
      const auto run = outputs::Run(program, {"in", device}, dir.path());
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.stderrBytes, "");
      EXPECT_EQ(outputs::Names(dir.path()), (std::set<std::string>{"in"}));
    }
  }
}

// A named pipe as the view's output: the report goes through it whole, as it is written.
TEST(OutputsWin32, ANamedPipeGetsTheReport) {
  TempDir dir;
  WriteFileBytes(dir / "in.qlx", testing_support::ExampleInput());
  testing_support::NamedPipe pipe(dir.path(), testing_support::PipeUse::kProgramWrites);
  std::string received;
  std::thread reader([&] { received = pipe.ReadToEnd(testing_support::kHangSeconds); });
  const auto run = outputs::Run(Program::kView, {"in.qlx", pipe.Path()}, dir.path());
  pipe.EndWriting();
  reader.join();
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stderrBytes, "");
  EXPECT_TRUE(outputs::IsReport(received));
  EXPECT_EQ(outputs::Names(dir.path()), (std::set<std::string>{"in.qlx"}));
}

}  // namespace
