#include "tests/pack/PackBlackBox.h"

#include <gtest/gtest.h>

#include "tests/support/Files.h"
#include "tests/support/ProgramPaths.h"

namespace packtest {

// Index 0 is the packer and index 1 the decoder, so swapping the two paths on the command line
// swaps the programs under test.
const std::string& PackerPath() { return testing_support::ProgramPath(0); }
const std::string& DecoderPath() { return testing_support::ProgramPath(1); }

testing_support::ProcessResult RunPacker(const std::vector<std::string>& args,
                                         const std::filesystem::path& dir,
                                         const testing_support::ProcessOptions& options) {
  return testing_support::RunProcess(PackerPath(), args, dir.string(), options);
}

std::set<std::string> Listing(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The run must have ended and its input must be reported as "in", the default name in CutNote; an
// uncut file must leave standard error empty.
void ExpectPackedFromAPipe(const testing_support::ProcessResult& run,
                           const std::filesystem::path& dir, const std::string& input, bool cut) {
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stderrBytes, Console(cut ? CutNote() : ""));
  // The length is known only at the end, and the header holds it all the same.
  ExpectDecodesTo(testing_support::ReadFileBytes(dir / "out"), input, cut);
}

void ExpectDecodesTo(const std::string& packed, const std::string& original, bool cut) {
  testing_support::TempDir dir;
  testing_support::WriteFileBytes(dir / "in.qlx", packed);
  const auto run =
      testing_support::RunProcess(DecoderPath(), {"in.qlx", "out"}, dir.path().string());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stdoutBytes, "");
  // Compared inside EXPECT_TRUE so that a mismatch prints the short message, not both byte
  // strings.
  EXPECT_TRUE(testing_support::ReadFileBytes(dir / "out") == original)
      << "the decoded bytes differ from the packed input";
  const std::string log = testing_support::ReadFileBytes(dir / "debug.log");
  const std::string eof = "\t### EOF\r\n";
  // The size test comes first because the subtraction is unsigned: a 4-byte log minus the 10-byte
  // marker would wrap, and compare would throw.
  const bool endsInEof =
      log.size() >= eof.size() && log.compare(log.size() - eof.size(), eof.size(), eof) == 0;
  EXPECT_EQ(endsInEof, cut);
}

void ExpectRefusedBeforeReading(const std::filesystem::path& dir, const InputWatch& began) {
  testing_support::ProcessResult run;
  EXPECT_FALSE(began([&] {
    run = RunPacker({"big", "out"}, dir);
  })) << "the packer began on the input before it refused it";
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.stderrBytes,
            Console("quorlex-pack: big: cannot pack 4294967296 bytes: the length does not fit the "
                    "32-bit header, which states at most 4294967295\n"));
  EXPECT_EQ(run.stdoutBytes, "");
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"big"}));
}

std::string CutNote(const std::string& name) {
  return "quorlex-pack: " + name +
         ": note: the last group is cut inside a reference, so the trace of decoding this file "
         "ends "
         "in \"### EOF\"; every byte decodes exactly\n";
}

std::string Refusal(std::size_t length, const std::string& name) {
  return "quorlex-pack: " + name + ": cannot pack " + std::to_string(length) +
         " bytes: the decoder ignores a last stretch of 8 bytes or fewer, and these bytes have too "
         "few repeats to make the stream end exactly; append bytes, if the file's own format "
         "allows it, and pack again\n";
}

}  // namespace packtest
