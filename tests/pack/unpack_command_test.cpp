// The packer's decoding side in process: its command line, the names of a one-path run, what
// each ending of a file or of a stream at an offset gives (status, message, output), and the
// extraction of every stream of a generated container.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PackTestSupport.h"
#include "frame/Frame.h"
#include "pack/Packer.h"
#include "pack_command/IPackCommandLine.h"
#include "pack_command/PackCommand.h"
#include "pack_command/Unpack.h"
#include "tests/support/Files.h"
#include "tests/support/Model.h"

namespace {

namespace fs = std::filesystem;
using testing_support::AsString;
using testing_support::Bytes;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;
using Request = ICommandLine::Request;

// value as the messages write an offset: "0x" and upper-case hexadecimal digits.
std::string HexOf(std::uint64_t value) {
  std::ostringstream text;
  text << "0x" << std::uppercase << std::hex << value;
  return text.str();
}

// The packed form of input, which the packer must be able to make.
std::string Packed(const packtest::ByteVector& input) {
  const auto packed = pack::Pack(input);
  EXPECT_FALSE(packed.bytes.empty()) << packed.Message();
  return AsString(packed.bytes);
}

struct LineRow {
  const char* name;
  std::vector<std::string> args;
  Request request;
  bool decode;
  bool toStandardOutput;
  bool hasOffset;
  std::uint64_t offset;
  bool all;
  std::size_t paths;
};

TEST(UnpackCommandLine, TheFormsItTakesAndThoseItDoesNot) {
  const Request run = Request::kRun;
  const Request usage = Request::kUsageError;
  const LineRow rows[] = {
      {"pack, two paths", {"a", "b"}, run, false, false, false, 0, false, 2},
      {"pack, one path", {"a"}, run, false, false, false, 0, false, 1},
      {"no path", {}, usage, false, false, false, 0, false, 0},
      {"-c takes no path", {"-c"}, run, false, true, false, 0, false, 0},
      {"-c takes three", {"-c", "a", "b", "c"}, run, false, true, false, 0, false, 3},
      {"joined -dcf", {"-dcf", "a"}, run, true, true, false, 0, false, 1},
      {"long names", {"--decode", "--stdout", "a"}, run, true, true, false, 0, false, 1},
      {"--at decimal", {"-d", "--at", "4096", "a", "b"}, run, true, false, true, 4096, false, 2},
      {"--at= hex", {"-d", "--at=0x1F", "a"}, run, true, false, true, 31, false, 1},
      {"--at the largest",
       {"-d", "--at", "0xFFFFFFFFFFFFFFFF", "a"},
       run,
       true,
       false,
       true,
       ~std::uint64_t{0},
       false,
       1},
      {"--at past 64 bits",
       {"-d", "--at", "18446744073709551616", "a"},
       usage,
       true,
       false,
       true,
       0,
       false,
       1},
      {"--at not a number", {"-d", "--at", "12k", "a"}, usage, true, false, true, 0, false, 1},
      {"--at 0x alone", {"-d", "--at", "0x", "a"}, usage, true, false, true, 0, false, 1},
      {"--at without a value", {"-d", "a", "--at"}, usage, true, false, false, 0, false, 1},
      {"--at without -d", {"--at", "1", "a"}, usage, false, false, true, 1, false, 1},
      {"--all", {"-d", "--all", "c", "dir"}, run, true, false, false, 0, true, 2},
      {"--all without -d", {"--all", "c", "dir"}, usage, false, false, false, 0, true, 2},
      {"--all and -c", {"-dc", "--all", "c", "dir"}, usage, true, true, false, 0, true, 2},
      {"--all and --at",
       {"-d", "--all", "--at", "1", "c", "d"},
       usage,
       true,
       false,
       true,
       1,
       true,
       2},
      {"--all, one path", {"-d", "--all", "c"}, usage, true, false, false, 0, true, 1},
      {"an unknown letter joined", {"-dx", "a"}, usage, true, false, false, 0, false, 1},
      {"after --, options are paths", {"--", "-d", "--at"}, run, false, false, false, 0, false, 2},
  };
  for (const LineRow& row : rows) {
    SCOPED_TRACE(row.name);
    const IPackCommandLine line = IPackCommandLine::Parse(row.args);
    EXPECT_EQ(line.request, row.request);
    EXPECT_EQ(line.decode, row.decode);
    EXPECT_EQ(line.toStandardOutput, row.toStandardOutput);
    EXPECT_EQ(line.hasOffset, row.hasOffset);
    if (row.request == run) {
      EXPECT_EQ(line.offset, row.offset);
    }
    EXPECT_EQ(line.all, row.all);
    EXPECT_EQ(line.paths.size(), row.paths);
  }
}

class UnpackCommandTest : public ::testing::Test {
 protected:
  // Runs the command in the program's frame and returns what it printed on standard error,
  // storing its exit status and what it printed on standard output.
  std::string Run(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    status_ =
        frame::RunCommand(frame::Options("quorlex-pack"), pack::RunPackCommand, args, out, err);
    out_ = out.str();
    return err.str();
  }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  TempDir dir_;
  std::string out_;
  int status_ = -1;
};

TEST_F(UnpackCommandTest, OnePathNamesTheOutputAsGzipDoesAndKeepsTheInput) {
  const packtest::ByteVector text = packtest::Text(5000, 3);
  WriteFileBytes(dir_ / "notes", AsString(text));
  EXPECT_EQ(Run({PathOf("notes")}), "");
  EXPECT_EQ(status_, kExitOk);
  const std::string packed = ReadFileBytes(dir_ / "notes.qlx");
  EXPECT_EQ(packed, Packed(text));

  fs::rename(dir_ / "notes", dir_ / "notes.orig");
  EXPECT_EQ(Run({"-d", PathOf("notes.qlx")}), "");
  EXPECT_EQ(status_, kExitOk);
  EXPECT_EQ(ReadFileBytes(dir_ / "notes"), AsString(text));
  EXPECT_EQ(ReadFileBytes(dir_ / "notes.qlx"), packed);

  // The name is taken, and kept without -f.
  EXPECT_EQ(Run({"-d", PathOf("notes.qlx")}),
            "quorlex-pack: " + PathOf("notes") + ": already exists\n");
  EXPECT_EQ(status_, kExitFailed);
  EXPECT_EQ(Run({"-df", PathOf("notes.qlx")}), "");
  EXPECT_EQ(status_, kExitOk);

  // A name that keeps nothing once the suffix goes, or has none, is refused; nothing is made.
  fs::create_directories(dir_ / "d");
  WriteFileBytes(dir_ / "d" / ".qlx", packed);
  const auto before = Listing();
  // The bare suffix is refused before any file is opened, wherever the test runs.
  for (const std::string& name :
       {PathOf("notes.orig"), PathOf("d/.qlx"), PathOf("notes.QLX"), std::string(".qlx")}) {
    SCOPED_TRACE(name);
    std::string message = "quorlex-pack: " + name;
    message += ": has no .qlx suffix to take off; name the output: quorlex-pack -d ";
    message += name + " OUT\n";
    EXPECT_EQ(Run({"-d", name}), message);
    EXPECT_EQ(status_, kExitFailed);
  }
  EXPECT_EQ(Listing(), before);
  EXPECT_EQ(fs::directory_iterator(dir_ / "d")->path().filename(), ".qlx");
}

struct EndingRow {
  const char* name;
  std::string file;
  int status;
  // What follows "quorlex-pack: in: ", or nothing.
  std::string message;
};

// A file decodes as the decoder decodes it; it passes only when its header states the length
// decoded, and one that fails leaves no output behind.
TEST_F(UnpackCommandTest, EachEndingOfAFileItsStatusAndItsMessage) {
  const std::string text = Packed(packtest::Text(3000, 8));
  const std::string seven = Packed(packtest::AsByteVector("abcdefg"));
  // Eight literals under a header of 7: the last one passes it.
  const std::string eightLiterals = Bytes({0xFF}) + "ABCDEFGH";
  const EndingRow rows[] = {
      {"whole groups", text, kExitOk, ""},
      {"the packer's cut last group", seven, kExitOk, ""},
      {"a header alone of 0", Bytes({0, 0, 0, 0}), kExitOk, ""},
      // Four references, then the first byte of a fifth at offset 13.
      {"cut inside a group", Bytes({16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), kExitFailed,
       "unexpected end of file: decoded 12 bytes, header says 16; ends inside a group at input "
       "offset 0xD"},
      {"cut where a group would start", Bytes({9, 0, 0, 0}) + eightLiterals + "1234", kExitFailed,
       "unexpected end of file: decoded 8 bytes, header says 9"},
      {"more than the header states", Bytes({7, 0, 0, 0}) + eightLiterals, kExitFailed,
       "decoded 8 bytes, header says 7"},
      {"shorter than the header", Bytes({1, 0}), kExitFailed,
       "unexpected end of file: shorter than its 4-byte header"},
  };
  for (const EndingRow& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFileBytes(dir_ / "in", row.file);
    EXPECT_EQ(
        Run({"-d", PathOf("in"), PathOf("out")}),
        row.message.empty() ? "" : "quorlex-pack: " + PathOf("in") + ": " + row.message + "\n");
    EXPECT_EQ(status_, row.status);
    if (row.status == kExitOk) {
      EXPECT_EQ(ReadFileBytes(dir_ / "out"), testing_support::DecodeModel(row.file).output);
    }
    EXPECT_EQ(Listing(), (row.status == kExitOk ? std::set<std::string>{"in", "out"}
                                                : std::set<std::string>{"in"}));
    fs::remove(dir_ / "out");
  }
}

// A stream at an offset ends at the token that completes its header's length, whatever follows;
// one the file cuts short, or whose last token passes the length, fails with its offset.
TEST_F(UnpackCommandTest, TheStreamAtAnOffset) {
  const packtest::ByteVector text = packtest::Text(4000, 5);
  const std::string stream = Packed(text);
  const std::string filler(1000, 'x');
  // A literal, then a copy of 18 under a header of 7, then the rest of the group.
  const std::string overshoot = Bytes({7, 0, 0, 0, 0xFD, 'A', 0xEE, 0xFF}) + "BCDEFGHIJ";
  // A whole stream followed by more bytes, then the same stream cut short by the file's end.
  const std::string container =
      filler + stream + filler + overshoot + filler + stream.substr(0, 900);
  const std::size_t cutAt = container.size() - 900;
  WriteFileBytes(dir_ / "container", container);
  const std::string at = "quorlex-pack: " + PathOf("container") + ": ";
  // The whole stream, by a decimal and a hexadecimal offset.
  for (const std::string& offset : {std::string("1000"), std::string("0x3e8")}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(Run({"-d", "--at", offset, PathOf("container"), PathOf("out")}), "");
    EXPECT_EQ(status_, kExitOk);
    EXPECT_EQ(ReadFileBytes(dir_ / "out"), AsString(text));
    fs::remove(dir_ / "out");
  }
  struct FailureRow {
    std::uint64_t offset;
    std::string message;
  };
  const std::string cutModel = testing_support::DecodeModel(stream.substr(0, 900)).output;
  const std::size_t overshootAt = 2000 + stream.size();
  const FailureRow failures[] = {
      {cutAt, "unexpected end of file: the stream at " + HexOf(cutAt) + " is cut at " +
                  HexOf(container.size()) + ": decoded " + std::to_string(cutModel.size()) +
                  " bytes, header says 4000"},
      {overshootAt, "the stream at " + HexOf(overshootAt) +
                        " runs past its header's length: decoded 19 bytes, header says 7"},
      {container.size() - 2, "unexpected end of file: the stream at " +
                                 HexOf(container.size() - 2) +
                                 " is cut: the file ends inside its 4-byte header"},
      {container.size() + 10, "unexpected end of file: the stream at " +
                                  HexOf(container.size() + 10) +
                                  " is cut: the file ends inside its 4-byte header"},
  };
  for (const FailureRow& row : failures) {
    SCOPED_TRACE(row.offset);
    EXPECT_EQ(Run({"-d", "--at", std::to_string(row.offset), PathOf("container"), PathOf("out")}),
              at + row.message + "\n");
    EXPECT_EQ(status_, kExitFailed);
    EXPECT_EQ(Listing(), (std::set<std::string>{"container"}));
    fs::remove(dir_ / "out");
  }
}

// Streams packed apart, joined with filler between them, come out of --all each as it was packed,
// named by the container and the offset, and listed; a second run replaces them only with -f.
TEST_F(UnpackCommandTest, AllStreamsOfAGeneratedContainerComeBackAsTheyWere) {
  const std::vector<packtest::ByteVector> inputs = {
      packtest::Text(3000, 1), packtest::Random(704, 2), packtest::Text(20000, 3),
      packtest::Text(1000, 4)};
  // The first stream starts the container, the last ends it but for a few spaces.
  const std::string fillers[] = {"", std::string(517, '\0'), AsString(packtest::Text(333, 9)),
                                 std::string(64, '\xFF'), std::string(10, ' ')};
  std::string container = fillers[0];
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    offsets.push_back(container.size());
    container += Packed(inputs[i]) + fillers[i + 1];
  }
  WriteFileBytes(dir_ / "fw.bin", container);
  fs::create_directories(dir_ / "streams");
  EXPECT_EQ(Run({"-d", "--all", PathOf("fw.bin"), PathOf("streams")}), "");
  EXPECT_EQ(status_, kExitOk);
  std::string listing;
  std::set<std::string> names;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string name = pack::StreamFileName("fw.bin", offsets[i]);
    names.insert(name);
    EXPECT_EQ(ReadFileBytes(dir_ / "streams" / name), AsString(inputs[i])) << name;
    listing += HexOf(offsets[i]) + "\t" + std::to_string(Packed(inputs[i]).size()) + "\t" +
               std::to_string(inputs[i].size()) + "\t" + PathOf("streams") + "/" + name + "\n";
  }
  EXPECT_EQ(out_, listing);
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(dir_ / "streams")) {
    written.insert(entry.path().filename().string());
  }
  EXPECT_EQ(written, names);

  const std::string first = PathOf("streams") + "/" + *names.begin();
  EXPECT_EQ(Run({"-d", "--all", PathOf("fw.bin"), PathOf("streams")}),
            "quorlex-pack: " + first + ": already exists\n");
  EXPECT_EQ(status_, kExitFailed);
  EXPECT_EQ(Run({"-d", "--all", "-f", PathOf("fw.bin"), PathOf("streams/")}), "");
  EXPECT_EQ(status_, kExitOk);
}

TEST(UnpackNames, AStreamsFileSortsByItsOffset) {
  EXPECT_EQ(pack::StreamFileName("fw.bin", 0), "fw.bin@0x00000000");
  EXPECT_EQ(pack::StreamFileName("fw.bin", 0x1A2B), "fw.bin@0x00001A2B");
  EXPECT_EQ(pack::StreamFileName("x", 0x123456789), "x@0x123456789");
}

}  // namespace
