#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "PackTestSupport.h"
#include "frame/Frame.h"
#include "pack/Packer.h"
#include "pack_command/PackCommand.h"
#include "tests/support/Reasons.h"

namespace {

namespace fs = std::filesystem;
using pack::RunPackCommand;
using packtest::ByteVector;

class PackCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("quorlex-pack-") + test->name());
    // Clears what an interrupted earlier run may have left, since the name depends only on the
    // test and would be met again.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  std::string WriteFile(const std::string& name, const ByteVector& bytes) const {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before its path is returned.
    std::ofstream(PathOf(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return PathOf(name);
  }

  static ByteVector ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Runs the command in the program's frame and returns what it printed on standard error,
  // storing its exit status and what it printed on standard output.
  std::string Run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    status_ = frame::RunCommand(frame::Options("quorlex-pack"), RunPackCommand, args, out, err);
    out_ = out.str();
    return err.str();
  }

  fs::path dir_;
  std::string out_;
  int status_ = -1;
};

TEST_F(PackCommandTest, PacksTheInputFileIntoTheOutputFile) {
  const ByteVector input = packtest::Text(100000, 1);
  const std::string in = WriteFile("in", input);
  EXPECT_EQ(Run({in, PathOf("out")}), "");
  EXPECT_EQ(status_, kExitOk);
  const ByteVector out = ReadFile(PathOf("out"));
  // Equality with Pack shows that the command adds and loses nothing, and decoding then shows that
  // the bytes themselves are right.
  EXPECT_EQ(out, pack::Pack(input).bytes);
  EXPECT_EQ(packtest::Decode(out), input);
}

TEST_F(PackCommandTest, NoPathOrMoreThanTwoPrintsTheUsage) {
  const std::string in = WriteFile("in", ByteVector(8, 'a'));
  for (const auto& args :
       std::vector<std::vector<std::string>>{{}, {in, PathOf("out"), PathOf("more")}}) {
    SCOPED_TRACE(std::to_string(args.size()) + " arguments");
    EXPECT_EQ(Run(args), packtest::kUsage);
    EXPECT_EQ(status_, kExitUsage);
  }
  EXPECT_FALSE(fs::exists(PathOf("out")));
}

TEST_F(PackCommandTest, AnUnreadableInputIsReportedAndNoOutputCreated) {
  fs::create_directories(PathOf("a directory"));
  const std::string missing = PathOf("missing");
  const std::string directory = PathOf("a directory");
  for (const auto& [in, message] :
       {std::pair{missing, "quorlex-pack: " + missing + ": " + testing_support::ReasonNoSuchFile()},
        std::pair{directory,
                  "quorlex-pack: " + directory + ": " + testing_support::ReasonIsADirectory()}}) {
    SCOPED_TRACE(in);
    EXPECT_EQ(Run({in, PathOf("out")}), message + "\n");
    EXPECT_EQ(status_, kExitFailed);
    EXPECT_FALSE(fs::exists(PathOf("out")));
  }
}

TEST_F(PackCommandTest, AnUncreatableOutputIsReported) {
  const std::string in = WriteFile("in", ByteVector(8, 'a'));
  const std::string out = PathOf("no such directory/out");
  EXPECT_EQ(Run({in, out}),
            "quorlex-pack: " + out + ": " + testing_support::ReasonNoSuchDirectory() + "\n");
  EXPECT_EQ(status_, kExitFailed);
}

TEST_F(PackCommandTest, AnUnpackableInputIsReportedOnOneLineAndNoOutputCreated) {
  // Five bytes are too few for a group of 8 tokens and also for a cut one, which needs 7 bytes of
  // tokens.
  const std::string in = WriteFile("in", ByteVector(5, 'a'));
  const std::string printed = Run({in, PathOf("out")});
  EXPECT_EQ(printed,
            "quorlex-pack: " + in + ": " + pack::Pack(ByteVector(5, 'a')).Message() + "\n");
  // The expectation above takes its text from Pack itself, so this one pins the wording and the
  // length independently.
  EXPECT_NE(printed.find(": cannot pack 5 bytes: "), std::string::npos) << printed;
  EXPECT_EQ(status_, kExitFailed);
  EXPECT_FALSE(fs::exists(PathOf("out")));
}

}  // namespace
