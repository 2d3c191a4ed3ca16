// The floor of bench/ against the built quorlex: for each input, both run in fresh working
// directories and must leave the same output file, "debug.log", standard output and exit status,
// so a benchmark that times the two as a pair compares like with like.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pack/Packer.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/ProgramPaths.h"

using testing_support::ReadFileBytes;

namespace {

// Program paths on the command line: quorlex, the floor, then the samples directory.
const std::string& Quorlex() { return testing_support::ProgramPath(0); }
const std::string& Floor() { return testing_support::ProgramPath(1); }
std::string Sample(const std::string& name) {
  return ReadFileBytes(testing_support::ProgramPath(2) + "/" + name);
}

// Everything one run leaves.
struct Left {
  int exitStatus;
  std::string stdoutBytes;
  std::string output;
  std::string log;
};

Left RunIn(const std::string& program, const std::string& input) {
  const testing_support::TempDir dir;
  testing_support::WriteFileBytes(dir / "in.qlx", input);
  const auto result = testing_support::RunProcess(program, {"in.qlx", "out.bin"}, dir.path());
  return {result.exitStatus, result.stdoutBytes, ReadFileBytes(dir / "out.bin"),
          ReadFileBytes(dir / "debug.log")};
}

std::string Packed(const std::vector<std::uint8_t>& data) {
  const pack::PackResult packed = pack::Pack(data);
  EXPECT_TRUE(packed.Ok()) << packed.Message();
  return {packed.bytes.begin(), packed.bytes.end()};
}

// Random bytes, and text whose references have every length and reach across the window.
std::string RandomPacked() {
  std::mt19937 rng(20261222);
  std::vector<std::uint8_t> data(20000);
  for (auto& byte : data) byte = static_cast<std::uint8_t>(rng());
  return Packed(data);
}

std::string TextPacked() {
  std::mt19937 rng(7);
  const std::string words[] = {"the ", "window ", "of ", "4096 bytes ", "decodes\r\n", "\t"};
  std::vector<std::uint8_t> data;
  while (data.size() < 30000) {
    for (const char ch : words[rng() % 6]) data.push_back(static_cast<std::uint8_t>(ch));
  }
  return Packed(data);
}

TEST(Floor, LeavesWhatQuorlexLeaves) {
  const std::string text = TextPacked();
  const struct {
    const char* name;
    std::string input;
    std::string logEnd;  // what the trace must end in, so the case takes the path it is for
  } cases[] = {
      {"worked example", Sample("example.qlx"), "\tF (46)\r\n"},
      {"hello sample", Sample("hello.qlx"), ""},
      {"random data", RandomPacked(), ""},
      {"text", text, ""},
      {"cut inside a group", text.substr(0, text.size() - 1), "\t### EOF\r\n"},
      {"cut inside the header", std::string("\x10\x00", 2), "couldn't read header (in.qlx)\r\n"},
      {"header and a short tail", std::string("\x10\x00\x00\x00\xFF", 5) + "abcdefg",
       "header = 00000010\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Left tool = RunIn(Quorlex(), c.input);
    const Left floor = RunIn(Floor(), c.input);
    EXPECT_EQ(tool.exitStatus, 0);
    EXPECT_EQ(tool.log.substr(tool.log.size() - std::min(tool.log.size(), c.logEnd.size())),
              c.logEnd);
    EXPECT_EQ(floor.exitStatus, tool.exitStatus);
    EXPECT_EQ(floor.stdoutBytes, tool.stdoutBytes);
    EXPECT_EQ(floor.output, tool.output);
    EXPECT_EQ(floor.log, tool.log);
  }
}

}  // namespace
