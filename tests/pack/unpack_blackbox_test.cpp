// The built quorlex-pack -d against the built quorlex: every file of a corpus of whole, cut and
// overshooting streams gives the bytes quorlex writes for it, and fails, saying so, exactly when
// it does not decode to its header's length; a stream at an offset gives what quorlex writes for
// that stream on its own; standard input and a reader that leaves.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "pack/Packer.h"
#include "tests/pack/PackBlackBox.h"
#include "tests/support/Files.h"
#include "tests/support/Inputs.h"
#include "tests/support/Model.h"
#include "tests/support/Process.h"

namespace {

using testing_support::Bytes;
using testing_support::ProcessOptions;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// What the built quorlex writes for file.
std::string QuorlexOutput(const std::string& file) {
  TempDir dir;
  WriteFileBytes(dir / "in", file);
  const auto run =
      testing_support::RunProcess(packtest::DecoderPath(), {"in", "out"}, dir.path().string());
  EXPECT_EQ(run.exitStatus, 0);
  return ReadFileBytes(dir / "out");
}

// The packed form of input.
std::string Packed(const std::string& input) {
  const auto result = pack::Pack(packtest::AsByteVector(input));
  EXPECT_FALSE(result.bytes.empty()) << result.Message();
  return packtest::AsString(result.bytes);
}

// Whether the file decodes to the length its header states, as the format's model has it.
bool Passes(const std::string& file) {
  const testing_support::Decoded model = testing_support::DecodeModel(file);
  if (model.shortHeader) return false;
  std::uint32_t header = 0;
  for (int i = 3; i >= 0; --i) {
    header = header << 8 | static_cast<std::uint8_t>(file[static_cast<std::size_t>(i)]);
  }
  return model.output.size() == header;
}

std::string WithHeader(std::uint32_t header, const std::string& file) {
  return Bytes({static_cast<int>(header & 0xFF), static_cast<int>((header >> 8) & 0xFF),
                static_cast<int>((header >> 16) & 0xFF), static_cast<int>(header >> 24)}) +
         file.substr(4);
}

// Every file of the corpus through -dc at once: standard output is what quorlex writes for each,
// one after another, and standard error has one line for each file that does not pass, in order.
TEST(UnpackBlackBox, EveryFileOfTheCorpusGivesQuorlexsBytes) {
  testing_support::Rng rng(29);
  std::vector<std::string> corpus = {
      "",
      Bytes({0x10, 0}),
      Bytes({0x78, 0x56, 0x34, 0x12}),
      Bytes({8, 0, 0, 0, 0xFF}) + "ABCDEFGH" + "12345678",
      Bytes({16, 0, 0, 0, 0xFF}) + "ABCDEFGH" + Bytes({0xFF}) + "ABCDEFGH",
      Bytes({0x10, 0,    0,    0,    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00,
             0x0F, 0xFE, 0xF1, 0xEE, 0xF0, 0x00, 0x0F, 0x10, 0x00, 0x20}),
      Bytes({12, 0, 0, 0, 0xFD, 0x2A, 0xEE, 0xF2}) + "+-./!?",
      Bytes({16, 0, 0, 0, 0x00}) + std::string(9, '\0'),
  };
  const std::string kinds[] = {"text", "binary", "runs", "random"};
  for (const std::string& kindName : kinds) {
    testing_support::InputKind kind{};
    ASSERT_TRUE(testing_support::ParseInputKind(kindName, kind));
    const std::string packed = Packed(testing_support::MakeInput(kind, 6000, rng));
    corpus.push_back(packed);
    // Overshooting: the header states less than the file decodes to.
    corpus.push_back(WithHeader(5999, packed));
    corpus.push_back(WithHeader(0, packed));
    // A header that states more: the file looks cut.
    corpus.push_back(WithHeader(6001, packed));
  }
  corpus.push_back(Packed("abcdefg"));
  // Every truncation of a small packed file, whole groups and cut ones alike.
  const std::string small =
      Packed(testing_support::MakeInput(testing_support::InputKind::kText, 300, rng));
  for (std::size_t length = 0; length <= small.size(); ++length) {
    corpus.push_back(small.substr(0, length));
  }

  TempDir dir;
  std::vector<std::string> args = {"-dc"};
  std::string expectedOut;
  std::vector<std::string> failing;
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    const std::string name = "f" + std::to_string(i);
    WriteFileBytes(dir / name, corpus[i]);
    args.push_back(name);
    expectedOut += QuorlexOutput(corpus[i]);
    if (!Passes(corpus[i])) failing.push_back(name);
  }
  ASSERT_GT(failing.size(), 100u);
  const auto run = packtest::RunPacker(args, dir.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(run.stdoutBytes == expectedOut)
      << "the decoded bytes differ from quorlex's, " << run.stdoutBytes.size() << " bytes for "
      << expectedOut.size();
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = 0; (end = run.stderrBytes.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(run.stderrBytes.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), failing.size()) << run.stderrBytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string prefix = "quorlex-pack: " + failing[i] + ": ";
    EXPECT_EQ(lines[i].compare(0, prefix.size(), prefix), 0) << lines[i];
  }
}

// The stream at an offset of a container gives what quorlex writes for those bytes on their own:
// a whole one, and one cut by the end of the file, which fails.
TEST(UnpackBlackBox, AStreamAtAnOffsetIsTheStreamOnItsOwn) {
  const std::string stream = Packed(testing_support::SeededWords(20000, 3));
  const std::string filler = testing_support::SeededNoise(777, 4);
  const std::string cut = stream.substr(0, stream.size() / 2);
  TempDir dir;
  WriteFileBytes(dir / "container", filler + stream + filler + cut);
  struct Row {
    std::string offset;
    std::string alone;
    int status;
  };
  const Row rows[] = {
      {std::to_string(filler.size()), stream, 0},
      {"0x" +
           [&] {
             char text[32];
             std::snprintf(text, sizeof text, "%zx", 2 * filler.size() + stream.size());
             return std::string(text);
           }(),
       cut, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.offset);
    const auto run = packtest::RunPacker({"-d", "--at", row.offset, "-c", "container"}, dir.path());
    EXPECT_EQ(run.exitStatus, row.status);
    EXPECT_TRUE(run.stdoutBytes == QuorlexOutput(row.alone));
    EXPECT_EQ(run.stderrBytes.find("is cut at") != std::string::npos, row.status == 1)
        << run.stderrBytes;
  }
}

// Standard input decodes as a stream, and --at, which needs a file it can read at an offset,
// refuses it.
TEST(UnpackBlackBox, StandardInput) {
  const std::string text = testing_support::SeededWords(6000, 5);
  const std::string packed = Packed(text);
  ASSERT_LE(packed.size(), 4096u);
  TempDir dir;
  ProcessOptions options;
  options.stdinFrom = testing_support::StdinFrom::kPipe;
  options.stdinSource = packed;
  auto run =
      testing_support::RunProcess(packtest::PackerPath(), {"-dc"}, dir.path().string(), options);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stderrBytes, "");
  EXPECT_TRUE(run.stdoutBytes == text);
  run = testing_support::RunProcess(packtest::PackerPath(), {"-d", "--at", "0", "-", "out"},
                                    dir.path().string(), options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.stderrBytes,
            packtest::Console("quorlex-pack: standard input: --at reads a regular file at an "
                              "offset, not a pipe or a device\n"));
  EXPECT_EQ(packtest::Listing(dir.path()), std::set<std::string>{});
}

// A reader of standard output that leaves: a message and status 1, not a death by SIGPIPE.
TEST(UnpackBlackBox, AReaderThatLeavesEndsTheRunWithAMessage) {
  if (!testing_support::HostIsPosix()) GTEST_SKIP() << "a POSIX host's pipes";
  TempDir dir;
  WriteFileBytes(dir / "in.qlx", testing_support::RepeatingStream(20000));
  ProcessOptions options;
  options.stdoutReadLimit = 10;
  options.timeoutSeconds = testing_support::kHangSeconds;
  const auto run = testing_support::RunProcess(packtest::PackerPath(), {"-dc", "in.qlx"},
                                               dir.path().string(), options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.stderrBytes,
            std::string("quorlex-pack: standard output: ") + std::strerror(EPIPE) + "\n");
  EXPECT_EQ(run.stdoutBytes.size(), 10u);
}

}  // namespace
