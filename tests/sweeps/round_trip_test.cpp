// Round trips of generated inputs of one kind: each is packed, decoded by the built quorlex in a
// fresh directory and compared with the input byte for byte. The trace must be the one the
// reference model derives from the packed stream, with one flag line per group and eight token
// lines per group of the stream. Sizes run from the smallest packable ones over the window's wrap
// points to 1 MiB.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/Inputs.h"
#include "tests/support/Model.h"
#include "tests/support/ProgramPaths.h"
#include "tests/support/RunDir.h"
#include "tests/sweeps/SweepSupport.h"

using sweeps::SameBytes;
using testing_support::InputKind;
using testing_support::RunDir;

namespace {

// The programs under test come first on the command line (quorlex, then quorlex-pack); the kind
// of input this run covers follows them.
const std::string& KindName() { return testing_support::Argument(2); }

// The kind KindName() names; a name of no kind ends the run with status 2.
InputKind Kind() {
  InputKind kind = InputKind::kText;
  if (!testing_support::ParseInputKind(KindName(), kind)) {
    std::fprintf(stderr,
                 "usage: round_trip_tests [gtest options] path-to-quorlex path-to-quorlex-pack "
                 "text|binary|runs|random\n");
    std::exit(2);
  }
  return kind;
}

// Flag lines (depth 0, after the header) and token lines (indented) of a trace.
struct LineCounts {
  std::size_t flags = 0;
  std::size_t tokens = 0;
};

// Counts the flag and token lines of log.
LineCounts CountLines(const std::string& log) {
  LineCounts counts;
  bool header = true;
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    if (log[at] == '\t') {
      ++counts.tokens;
    } else if (!header) {
      ++counts.flags;
    }
    header = false;
    at = end + 1;
  }
  return counts;
}

// Decodes packed with the built quorlex in dir and checks everything it leaves against input and
// the model.
void ExpectRoundTrip(const RunDir& dir, const std::string& input, const std::string& packed) {
  dir.Put("in.qlx", packed);
  const auto result = dir.Run({"in.qlx", "out.bin"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, "");
  EXPECT_TRUE(SameBytes(input, dir.File("out.bin"))) << "output file";

  const std::string log = dir.Log();
  const testing_support::Decoded model = testing_support::DecodeModel(packed);
  EXPECT_FALSE(model.cut);
  EXPECT_TRUE(SameBytes(input, model.output)) << "the model's output";
  EXPECT_TRUE(SameBytes(model.Trace(), log)) << "debug.log";

  bool endsOnAGroup = false;
  const std::size_t groups = sweeps::WalkGroups(packed, endsOnAGroup).size();
  EXPECT_TRUE(endsOnAGroup) << "the packed stream is not made of whole groups";
  const LineCounts counts = CountLines(log);
  EXPECT_EQ(counts.flags, groups);
  EXPECT_EQ(counts.tokens, 8 * groups);
}

// Sizes of the bulk: the smallest packable ones, each byte count around the points where the write
// position wraps (after 18 bytes) and where the window has been overwritten once or twice, and
// sizes spread evenly over the powers of two up to 4 KiB.
std::vector<std::size_t> BulkSizes(testing_support::Rng& rng) {
  // 1 to 7 and 9 bytes can never be packed: a group needs 8 tokens.
  std::vector<std::size_t> sizes = {0, 8};
  for (std::size_t n = 10; n <= 80; ++n) sizes.push_back(n);
  for (std::size_t point : {18u, 4078u, 4096u, 4114u, 8174u, 8192u, 8210u}) {
    for (std::size_t n = point - 3; n <= point + 3; ++n) sizes.push_back(n);
  }
  for (int k = 0; k < 400; ++k) {
    const std::uint32_t scale = 8u << rng.Below(9);
    const std::size_t n = scale + rng.Below(scale);
    sizes.push_back(n == 9 ? 10 : n);
  }
  return sizes;
}

// Seeds differ per kind, so each kind's inputs are its own.
std::uint32_t SeedOf(InputKind k) { return 0x5EED0000u + static_cast<std::uint32_t>(k); }

TEST(RoundTrip, BulkOfSmallAndMediumSizes) {
  const InputKind kind = Kind();
  testing_support::Rng rng(SeedOf(kind));
  const std::vector<std::size_t> sizes = BulkSizes(rng);
  std::size_t done = 0;
  std::size_t inputBytes = 0;
  std::size_t packedBytes = 0;
  for (std::size_t index = 0; index < sizes.size(); ++index) {
    const std::size_t n = sizes[index];
    const std::string input = testing_support::MakeInput(kind, n, rng);
    SCOPED_TRACE(KindName() + " input #" + std::to_string(index) + " of " + std::to_string(n) +
                 " bytes");
    std::string packed;
    std::string error;
    ASSERT_TRUE(sweeps::PackInput(input, packed, error)) << error;
    const RunDir dir;
    ExpectRoundTrip(dir, input, packed);
    if (::testing::Test::HasFailure()) break;
    ++done;
    inputBytes += n;
    packedBytes += packed.size();
  }
  std::printf("%s: %zu round trips, %zu bytes decoded from %zu packed\n", KindName().c_str(), done,
              inputBytes, packedBytes);
}

// The largest input of the kind goes through both built programs, packer and decoder.
TEST(RoundTrip, LargeThroughBothPrograms) {
  const InputKind kind = Kind();
  testing_support::Rng rng(SeedOf(kind) + 0x100);
  // Every literal costs a flushed trace line, so random bytes get a quarter of the size; 3 more
  // bytes make the token count depend on the planted run.
  const std::size_t n = kind == InputKind::kRandom ? (256u << 10) + 3 : 1u << 20;
  const std::string input = testing_support::MakeInput(kind, n, rng);
  const RunDir dir;
  dir.Put("in.bin", input);
  const auto packedRun = dir.Run({"in.bin", "in.qlx"}, 1);
  ASSERT_EQ(packedRun.exitStatus, 0) << packedRun.stdoutBytes;
  EXPECT_EQ(packedRun.stdoutBytes, "");
  const std::string packed = dir.File("in.qlx");
  ExpectRoundTrip(dir, input, packed);
  std::printf("%s: 1 large round trip, %zu bytes decoded from %zu packed\n", KindName().c_str(), n,
              packed.size());
}

}  // namespace
