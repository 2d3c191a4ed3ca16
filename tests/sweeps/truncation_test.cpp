// Every truncation of a few packed files: cut after 0, 1, 2... bytes, each must decode without a
// crash to exactly the output and the trace the reference model predicts from the bytes that are
// left, which is a prefix of the packed input; "### EOF" appears exactly when the cut falls inside
// a group that was started. The shorter files go through the built quorlex, a longer one whose
// output passes the window's size goes through Decode in-process.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "log/Log.h"
#include "tests/support/Inputs.h"
#include "tests/support/LogTail.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/Model.h"
#include "tests/support/RunDir.h"
#include "tests/sweeps/SweepSupport.h"
#include "tool/Decoder.h"
#include "tool/ILogTrace.h"

using sweeps::SameBytes;
using testing_support::InputKind;

namespace {

// An input made of pieces of the given kinds and sizes, and its packed form.
struct Fixture {
  std::string input;
  std::string packed;
};

// Generates the pieces from seed one after another and packs them.
Fixture MakeFixture(std::uint32_t seed,
                    const std::vector<std::pair<InputKind, std::size_t>>& pieces) {
  testing_support::Rng rng(seed);
  Fixture fixture;
  for (const auto& piece : pieces) {
    fixture.input += testing_support::MakeInput(piece.first, piece.second, rng);
  }
  std::string error;
  if (!sweeps::PackInput(fixture.input, fixture.packed, error)) ADD_FAILURE() << error;
  return fixture;
}

// Whether the first `length` bytes of packed end inside a group the decoder starts: one that
// begins with at least 9 bytes left and ends past the cut. Worked out from the group layout
// alone, apart from the model.
bool CutsAGroup(const std::string& packed, std::size_t length) {
  bool endsOnAGroup = false;
  const auto groups = sweeps::WalkGroups(packed, endsOnAGroup);
  return std::any_of(groups.begin(), groups.end(), [length](const sweeps::GroupSpan& group) {
    return group.begin + 9 <= length && length < group.end;
  });
}

// Checks the decode of packed cut to `length` bytes against the model and the original input;
// the actual output, trace and console are those the run left behind.
void ExpectTruncatedDecode(const Fixture& fixture, std::size_t length, const std::string& output,
                           const std::string& log, std::size_t eofLines) {
  const testing_support::Decoded model =
      testing_support::DecodeModel(fixture.packed.substr(0, length));
  EXPECT_TRUE(SameBytes(model.output, output)) << "output";
  EXPECT_TRUE(SameBytes(fixture.input.substr(0, output.size()), output))
      << "the output is not a prefix of the packed input";
  EXPECT_EQ(model.cut, CutsAGroup(fixture.packed, length));
  EXPECT_EQ(eofLines, model.cut ? 1u : 0u);
  if (!model.shortHeader) {
    EXPECT_TRUE(SameBytes(model.Trace(), log)) << "trace";
  }
}

// Runs the built quorlex on every truncation of fixture, each in a fresh directory.
void SweepThroughTheProgram(const Fixture& fixture) {
  ASSERT_FALSE(fixture.packed.empty());
  std::size_t cuts = 0;
  for (std::size_t length = 0; length <= fixture.packed.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length) + " of " +
                 std::to_string(fixture.packed.size()) + " bytes");
    const testing_support::RunDir dir;
    dir.Put("in.bin", fixture.packed.substr(0, length));
    const auto result = dir.Run({"in.bin", "out.bin"});
    const std::string log = dir.Log();
    EXPECT_EQ(result.exitStatus, 0);
    // Under 4 bytes there is no header to read; the output is created and stays empty.
    const std::string console = length < 4 ? "couldn't read header (in.bin)\r\n" : "";
    EXPECT_EQ(result.stdoutBytes, console);
    if (length < 4) {
      EXPECT_EQ(log, console);
    }
    ExpectTruncatedDecode(fixture, length, dir.File("out.bin"), log,
                          sweeps::CountOccurrences(log, "\t### EOF\r\n"));
    if (::testing::Test::HasFailure()) return;
    if (CutsAGroup(fixture.packed, length)) ++cuts;
  }
  std::printf(
      "%zu truncations through the program (%zu packed bytes for %zu), %zu inside a group\n",
      fixture.packed.size() + 1, fixture.packed.size(), fixture.input.size(), cuts);
}

// Prose: mostly literals, with short references.
TEST(Truncation, ProseThroughTheProgram) {
  SweepThroughTheProgram(MakeFixture(0x7A11, {{InputKind::kText, 700}}));
}

// Records, runs and noise: groups of every mix of literals and references to cut through.
TEST(Truncation, MixedThroughTheProgram) {
  SweepThroughTheProgram(MakeFixture(
      0x7A12, {{InputKind::kBinary, 600}, {InputKind::kRuns, 400}, {InputKind::kRandom, 304}}));
}

TEST(Truncation, LongThroughDecode) {
  // Long runs first, so the output passes 4096 bytes and references reach overwritten cells.
  const Fixture fixture = MakeFixture(0x7A13, {{InputKind::kRuns, 2504}, {InputKind::kText, 2000}});
  ASSERT_GT(fixture.input.size(), 4096u);
  testing_support::ResetLogDepth();
  std::size_t cuts = 0;
  for (std::size_t length = 0; length <= fixture.packed.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length) + " of " +
                 std::to_string(fixture.packed.size()) + " bytes");
    testing_support::MemoryStream input(fixture.packed.substr(0, length));
    testing_support::MemoryStream output;
    const testing_support::LogTail tail;
    ILogTrace trace;
    const DecodeOutcome outcome = Decode(input, output, trace);
    // A line of our own shows the depth the decode left behind.
    LogMessage("after");
    std::string log = tail.Appended();
    EXPECT_EQ(outcome, length < 4 ? DecodeOutcome::kShortHeader : DecodeOutcome::kDone);
    const std::string after = "after\r\n";
    ASSERT_GE(log.size(), after.size());
    EXPECT_EQ(log.substr(log.size() - after.size()), after);
    log.resize(log.size() - after.size());
    if (length < 4) {
      EXPECT_EQ(log, "");
    }
    ExpectTruncatedDecode(fixture, length, output.Bytes(), log,
                          sweeps::CountOccurrences(log, "\t### EOF\r\n"));
    if (length >= 4) {
      EXPECT_EQ(static_cast<std::size_t>(input.GetOffset()),
                testing_support::DecodeModel(fixture.packed.substr(0, length)).inputEnd);
    }
    if (::testing::Test::HasFailure()) return;
    if (CutsAGroup(fixture.packed, length)) ++cuts;
  }
  std::printf("%zu truncations through Decode (%zu packed bytes for %zu), %zu inside a group\n",
              fixture.packed.size() + 1, fixture.packed.size(), fixture.input.size(), cuts);
}

}  // namespace
