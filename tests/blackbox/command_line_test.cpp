// Command lines no one would type on purpose, run through the built quorlex: odd argument counts,
// empty paths, paths holding format directives, line breaks or 10,000 characters, missing and
// existing directories, the null device, and one file spelled several ways on both sides. Each
// row gives the exit status, the console and "debug.log" bytes, and the whole content of the
// working directory afterwards: every file set up beforehand keeps its bytes, and exactly the
// expected files appear.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/RunDir.h"
#include "tests/support/Samples.h"

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::ExampleInput;
using testing_support::ExampleOutput;
using testing_support::ExampleTrace;
using testing_support::ReadFileBytes;

namespace {

const std::string kUsage = "usage: quorlex [in] [out]";

// Whether file names may hold line breaks and a device may stand at a name, as on POSIX hosts.
#ifdef _WIN32
constexpr bool kPosixHost = false;
#else
constexpr bool kPosixHost = true;
#endif

// Marks a row that needs POSIX names or devices.
constexpr bool kPosixOnly = true;

// Files every row starts with, relative to the working directory; "sub" is an empty directory.
// A name holding a line break is only possible on POSIX hosts.
std::map<std::string, std::string> Fixture() {
  std::map<std::string, std::string> files = {
      {"in.bin", ExampleInput()},
      {"%s%n.bin", ExampleInput()},
      {"short%s.bin", Bytes({0x10, 0x00})},
  };
  if (kPosixHost) files["new\nline.bin"] = ExampleInput();
  return files;
}

// A 10,000-character path, longer than any file name or path the system accepts.
const std::string kLongName(10000, 'o');
// A path of about 4,000 characters that the system still resolves: sub/out.bin.
const std::string kLongValidPath = [] {
  std::string path = "sub/";
  while (path.size() < 4000) path += "./";
  return path + "out.bin";
}();

// One command line and everything it must leave behind.
struct Row {
  const char* name;
  // The arguments after the program name; "{dir}", here and in the messages, stands for the
  // working directory's full path.
  std::vector<std::string> args;
  // Error lines, in order, on the console and in the log.
  std::vector<std::string> messages;
  // Whether the worked example is decoded, so its trace opens the log.
  bool traced;
  // Files that appear besides the fixture and "debug.log", with their bytes.
  std::map<std::string, std::string> created;
  // Whether the row needs POSIX names or devices.
  bool posixOnly = false;
  // Names in the directory, each with the machine's device the run sees there; the test's own
  // file under each stays empty.
  std::map<std::string, std::string> devices = {};
};

// Names the row in failure reports instead of dumping its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The lines as the log and the console write them: every LF, inside a line or at its end, as
// CR LF.
std::string AsWritten(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    for (char c : line) {
      if (c == '\n') text += '\r';
      text += c;
    }
    text += "\r\n";
  }
  return text;
}

// Every regular file below dir, by its path relative to dir, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[entry.path().lexically_relative(dir).generic_string()] = ReadFileBytes(entry.path());
    }
  }
  return files;
}

// One row, run by the built quorlex in a fresh directory of its own.
class CommandLine : public testing_support::BlackBox, public ::testing::WithParamInterface<Row> {};

TEST_P(CommandLine, LeavesExactlyWhatItShould) {
  const Row& row = GetParam();
  if (row.posixOnly && !kPosixHost) GTEST_SKIP() << "POSIX names and devices only";
  testing_support::ProcessOptions options;
  for (const auto& [name, device] : row.devices) {
    const std::string whyNot = testing_support::WhyNoDevice(device);
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    options.devices.push_back({device, At(name).string()});
  }

  const std::map<std::string, std::string> fixture = Fixture();
  for (const auto& [name, bytes] : fixture) Put(name, bytes);
  fs::create_directory(At("sub"));

  const auto expand = [this](std::vector<std::string> texts) {
    for (std::string& text : texts) {
      const std::size_t at = text.find("{dir}");
      if (at != std::string::npos) text.replace(at, 5, Path().string());
    }
    return texts;
  };
  const auto result = Run(expand(row.args), options);
  const std::string messages = AsWritten(expand(row.messages));

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, messages);
  std::map<std::string, std::string> expected = fixture;
  expected["debug.log"] = (row.traced ? ExampleTrace() : std::string()) + messages;
  for (const auto& [name, bytes] : row.created) expected[name] = bytes;
  for (const auto& [name, device] : row.devices) expected[name] = "";
  EXPECT_EQ(Tree(Path()), expected);
}

std::string RowName(const ::testing::TestParamInfo<Row>& param) { return param.param.name; }

const std::string kOpenInput = "couldn't open input file (";
const std::string kOpenOutput = "couldn't open output file (";
const std::string kReadHeader = "couldn't read header (";

INSTANTIATE_TEST_SUITE_P(
    Rows, CommandLine,
    ::testing::Values(
        // Empty strings still count as arguments.
        Row{"OneEmptyArgument", {""}, {kUsage}, false, {}},
        Row{"ThreeEmptyArguments", {"", "", ""}, {kUsage}, false, {}},
        Row{"EmptyThirdArgument", {"in.bin", "out.bin", ""}, {kUsage}, false, {}},
        Row{"EmptyBoth", {"", ""}, {kOpenInput + ")"}, false, {}},
        Row{"EmptyOutput", {"in.bin", ""}, {kOpenOutput + ")"}, false, {}},

        // Format directives in paths are text, wherever the path goes.
        Row{"PercentInputDecodes",
            {"%s%n.bin", "out.bin"},
            {},
            true,
            {{"out.bin", ExampleOutput()}}},
        Row{"PercentOutputDecodes",
            {"in.bin", "%n%s.out"},
            {},
            true,
            {{"%n%s.out", ExampleOutput()}}},
        Row{"PercentOutputRefused",
            {"in.bin", "%s%n/out.bin"},
            {kOpenOutput + "%s%n/out.bin)"},
            false,
            {}},
        Row{"PercentShortHeader",
            {"short%s.bin", "out.bin"},
            {kReadHeader + "short%s.bin)"},
            false,
            {{"out.bin", ""}}},

        // A line break in a path is part of the name; in a message it ends a line as CR LF.
        Row{"NewlineInputDecodes",
            {"new\nline.bin", "out.bin"},
            {},
            true,
            {{"out.bin", ExampleOutput()}},
            kPosixOnly},
        Row{"NewlineOutputDecodes",
            {"in.bin", "out\n.bin"},
            {},
            true,
            {{"out\n.bin", ExampleOutput()}},
            kPosixOnly},
        Row{"NewlineOutputRefused",
            {"in.bin", "sub/missing\n/out.bin"},
            {kOpenOutput + "sub/missing\n/out.bin)"},
            false,
            {}},

        // Paths past the system's limits are refused and reported in full; a long path within
        // them is used as it is.
        Row{"LongOutputRefused", {"in.bin", kLongName}, {kOpenOutput + kLongName + ")"}, false, {}},
        Row{"LongInputAndOutputRefused",
            {kLongName, kLongName},
            {kOpenInput + kLongName + ")"},
            false,
            {}},
        Row{"LongValidOutputDecodes",
            {"in.bin", kLongValidPath},
            {},
            true,
            {{"sub/out.bin", ExampleOutput()}},
            kPosixOnly},

        // Directories, missing or present, on either side.
        Row{"InputInMissingDirectory",
            {"no-such-dir/in.bin", "out.bin"},
            {kOpenInput + "no-such-dir/in.bin)"},
            false,
            {}},
        Row{"DotAsInput", {".", "out.bin"}, {kOpenInput + ".)"}, false, {}},
        Row{"DotAsOutput", {"in.bin", "."}, {kOpenOutput + ".)"}, false, {}},
        Row{"FileAsDirectoryInput",
            {"in.bin/", "out.bin"},
            {kOpenInput + "in.bin/)"},
            false,
            {},
            kPosixOnly},
        Row{"NewFileAsDirectoryOutput",
            {"in.bin", "out.bin/"},
            {kOpenOutput + "out.bin/)"},
            false,
            {},
            kPosixOnly},
        Row{"RootAsOutput", {"in.bin", "/"}, {kOpenOutput + "/)"}, false, {}, kPosixOnly},

        // The null device reads as an empty file and takes any output.
        // A device has no size to bound the decode, so it is refused as an input, and the output
        // is never created.
        Row{"NullDeviceAsInput",
            {"null", "out.bin"},
            {kOpenInput + "null)"},
            false,
            {},
            kPosixOnly,
            {{"null", "/dev/null"}}},
        // The zero device would never end, and has no size either.
        Row{"ZeroDeviceAsInput",
            {"zero", "out.bin"},
            {kOpenInput + "zero)"},
            false,
            {},
            kPosixOnly,
            {{"zero", "/dev/zero"}}},
        Row{"NullDeviceAsOutput",
            {"in.bin", "null"},
            {},
            true,
            {},
            kPosixOnly,
            {{"null", "/dev/null"}}},
        Row{"NullDeviceAsBoth",
            {"null", "null"},
            {kOpenInput + "null)"},
            false,
            {},
            kPosixOnly,
            {{"null", "/dev/null"}}},

        // One file, spelled differently on each side: the output is always refused, since the
        // input holds the file sharing reads only, and the input keeps its bytes.
        Row{"DotSlashInput", {"./in.bin", "in.bin"}, {kOpenOutput + "in.bin)"}, false, {}},
        Row{"FullInputParentOutput",
            {"{dir}/in.bin", "sub/../in.bin"},
            {kOpenOutput + "sub/../in.bin)"},
            false,
            {}},
        Row{"ParentInputDoubleSlashOutput",
            {"sub/../in.bin", ".//in.bin"},
            {kOpenOutput + ".//in.bin)"},
            false,
            {}},
        Row{"PlainInputFullOutput",
            {"in.bin", "{dir}/./sub/../in.bin"},
            {kOpenOutput + "{dir}/./sub/../in.bin)"},
            false,
            {}}),
    RowName);

}  // namespace
