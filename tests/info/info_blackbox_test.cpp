// The built quorlex-info as a user runs it, in a fresh directory: -t on whole, cut, tailed,
// short, foreign and mismatched files, the listing in both forms, the token table against the
// reference model and against the "debug.log" the built quorlex writes for the same file, line
// by line; standard input, usage errors, a reader that leaves, closed standard streams, names
// that no line may split, a bounded address space, and never a "debug.log" or any other file of
// its own.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command/NameText.h"
#include "pack/Packer.h"
#include "tests/info/InfoTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Inputs.h"
#include "tests/support/Model.h"
#include "tests/support/Process.h"
#include "tests/support/ProgramPaths.h"
#include "tests/support/Reasons.h"
#include "tests/support/RunDir.h"

namespace {

using info_test::Console;
using testing_support::Bytes;

// The programs under test: quorlex-info, then quorlex.
constexpr std::size_t kInfo = 0;
constexpr std::size_t kQuorlex = 1;

// A gzip file of "a small text, gzipped\n" (gzip -9 -n), which decodes to 22 bytes of noise.
const std::string kGzip =
    Bytes({0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0x4b, 0x54, 0x28, 0xce,
           0x4d, 0xcc, 0xc9, 0x51, 0x28, 0x49, 0xad, 0x28, 0xd1, 0x51, 0x48, 0xaf, 0xca, 0x2c,
           0x28, 0x48, 0x4d, 0xe1, 0x02, 0x00, 0xd7, 0xe8, 0x5c, 0x75, 0x16, 0x00, 0x00, 0x00});

// The worked example, whose header says 16 while it decodes to 10 bytes.
const std::string kExample =
    Bytes({0x10, 0x00, 0x00, 0x00, 0xFD, 0x41, 0xEE, 0xF0, 0x42, 0x5A, 0x0A, 0x44, 0x45, 0x46});

// A header of 20, eight literals, then a group of references cut after its fourth: every byte
// the header declares is decoded, so it passes, cut as it is.
const std::string kCutButWhole = Bytes({20, 0, 0, 0, 0xFF}) + "abcdefgh" +
                                 Bytes({0x00, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE, 0xF0});

class InfoBlackBox : public testing_support::BlackBox {
 protected:
  // The names in the run directory, which must be the inputs alone after a run.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(InfoBlackBox, TestSaysWhatIsWrongWithEachFileThatFails) {
  const std::vector<info_test::NamedFile> sweep = info_test::SweepFiles();
  std::string whole;
  std::string tailed;
  for (const auto& file : sweep) {
    if (file.name == "text-5000") whole = file.bytes;
    if (file.name == "binary-5000-tailed") tailed = file.bytes;
  }
  std::string mismatched = whole;
  mismatched[0] = static_cast<char>(mismatched[0] + 1);
  const struct {
    const char* name;
    std::string bytes;
    bool passes;
  } files[] = {
      {"whole.qlx", whole, true},
      {"tailed.qlx", tailed, true},
      {"cut-but-whole.qlx", kCutButWhole, true},
      {"cut.qlx", whole.substr(0, whole.size() / 2), false},
      {"mismatch.qlx", mismatched, false},
      {"short.qlx", "abc", false},
      {"empty.qlx", "", false},
      {"text.txt", "Some text, whose first four bytes make a header far too big.\n", false},
      {"text.gz", kGzip, false},
      {"example.qlx", kExample, false},
  };
  std::vector<std::string> all;
  std::string allMessages;
  std::set<std::string> names;
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    Put(file.name, file.bytes);
    names.insert(file.name);
    const std::string problem = info_test::ExpectedProblem(file.bytes);
    EXPECT_EQ(problem.empty(), file.passes) << problem;
    const std::string message =
        file.passes ? "" : "quorlex-info: " + std::string(file.name) + ": " + problem + "\n";
    const auto result = Run({"-t", file.name}, kInfo);
    EXPECT_EQ(result.exitStatus, file.passes ? 0 : 1);
    EXPECT_EQ(result.stdoutBytes, "");
    EXPECT_EQ(result.stderrBytes, Console(message));
    all.emplace_back(file.name);
    allMessages += message;
  }
  // The messages of all the files at once, in order; a file that cannot be read outranks them.
  std::vector<std::string> args = {"--test"};
  args.insert(args.end(), all.begin(), all.end());
  const auto together = Run(args, kInfo);
  EXPECT_EQ(together.exitStatus, 1);
  EXPECT_EQ(together.stderrBytes, Console(allMessages));
  args.insert(args.begin() + 2, "missing.qlx");
  const auto withMissing = Run(args, kInfo);
  EXPECT_EQ(withMissing.exitStatus, 2);
  EXPECT_NE(withMissing.stderrBytes.find("quorlex-info: missing.qlx: "), std::string::npos);
  EXPECT_EQ(Names(), names);
}

TEST_F(InfoBlackBox, ListingOfSeveralFiles) {
  Put("example.qlx", kExample);
  Put("cut.qlx", kCutButWhole);
  Put("tail.qlx", kExample + "\x01\x02");
  Put("short.qlx", "ab");
  const auto table = Run({"example.qlx", "cut.qlx", "tail.qlx", "short.qlx"}, kInfo);
  EXPECT_EQ(table.exitStatus, 0);
  EXPECT_EQ(table.stderrBytes, "");
  EXPECT_EQ(table.stdoutBytes,
            Console("compressed      header     decoded   ratio    groups  literals  references  "
                    "end           verdict  file\n"
                    "        14          16          10   0.714         1         7           1  "
                    "clean         bad      example.qlx\n"
                    "        22          20          20   0.909         2         8           4  "
                    "cut at 0x16   ok       cut.qlx\n"
                    "        16          16          10   0.625         1         7           1  "
                    "2 tail bytes  bad      tail.qlx\n"
                    "         2           -           0   0.000         0         0           0  "
                    "short header  bad      short.qlx\n"
                    "        54          52          40   0.741         4        22           6  "
                    "              3 bad    (4 files)\n"));
  const auto json = Run({"--json", "example.qlx", "cut.qlx", "tail.qlx", "short.qlx"}, kInfo);
  EXPECT_EQ(json.exitStatus, 0);
  EXPECT_EQ(json.stdoutBytes,
            Console(info_test::ExpectedListingJson("example.qlx", kExample) +
                    info_test::ExpectedListingJson("cut.qlx", kCutButWhole) +
                    info_test::ExpectedListingJson("tail.qlx", kExample + "\x01\x02") +
                    info_test::ExpectedListingJson("short.qlx", "ab")));
  // One file has no total; one that cannot be read is said, and the others are listed.
  const auto one = Run({"example.qlx", "missing.qlx"}, kInfo);
  EXPECT_EQ(one.exitStatus, 2);
  EXPECT_EQ(one.stdoutBytes.find("(1 files)"), std::string::npos);
  EXPECT_NE(one.stdoutBytes.find("example.qlx"), std::string::npos);
  EXPECT_EQ(one.stderrBytes.rfind("quorlex-info: missing.qlx: ", 0), 0u) << one.stderrBytes;
  EXPECT_EQ(Names(), (std::set<std::string>{"example.qlx", "cut.qlx", "tail.qlx", "short.qlx"}));
}

// The JSON listing of the sweeps' files, field by field from the model.
TEST_F(InfoBlackBox, JsonListingOfTheSweepsFiles) {
  std::vector<std::string> args = {"--json"};
  std::string expected;
  for (const auto& file : info_test::SweepFiles()) {
    Put(file.name, file.bytes);
    args.push_back(file.name);
    expected += info_test::ExpectedListingJson(file.name, file.bytes);
  }
  const auto result = Run(args, kInfo);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, Console(expected));
}

// The token table of each of the sweeps' files is the model's, and its text column is the
// "debug.log" that the built quorlex writes for the file, line by line.
TEST_F(InfoBlackBox, TokenTableIsTheModelsAndTheLogsLineByLine) {
  std::vector<info_test::NamedFile> files = info_test::SweepFiles();
  files.push_back({"example", kExample});
  files.push_back({"cut-but-whole", kCutButWhole});
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    Put("in.qlx", file.bytes);
    const auto tokens = Run({"--tokens", "in.qlx"}, kInfo);
    EXPECT_EQ(tokens.exitStatus, 0);
    EXPECT_EQ(tokens.stderrBytes, "");
    EXPECT_EQ(tokens.stdoutBytes, Console(info_test::ExpectedTokenTable(file.bytes)));
    ASSERT_EQ(Names(), std::set<std::string>{"in.qlx"}) << "quorlex-info left a file";

    const auto decoded = Run({"in.qlx", "out.bin"}, kQuorlex);
    ASSERT_EQ(decoded.exitStatus, 0);
    const std::string log = Log();
    std::vector<std::string> logLines;
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t end = log.find("\r\n", at);
      ASSERT_NE(end, std::string::npos);
      logLines.push_back(log.substr(at, end - at));
      at = end + 2;
    }
    std::vector<std::string> rows;
    const std::string table = tokens.stdoutBytes;
    for (std::size_t at = table.find('\n') + 1; at < table.size();) {
      const std::size_t end = table.find('\n', at);
      rows.push_back(table.substr(at, end - at - (Console("\n").size() - 1)));
      at = end + 1;
    }
    ASSERT_EQ(rows.size(), logLines.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string& line = logLines[i];
      EXPECT_EQ(rows[i].substr(0, rows[i].find('\t')), std::to_string(i + 1));
      EXPECT_EQ(rows[i].substr(rows[i].rfind('\t') + 1), line.substr(line.find_first_not_of('\t')))
          << "line " << i + 1;
    }
    std::filesystem::remove(At("debug.log"));
    std::filesystem::remove(At("out.bin"));
    if (HasFailure()) return;
  }
}

TEST_F(InfoBlackBox, JsonTokenRows) {
  // A quote and a backslash, references of never-written cells, and a cut reference.
  Put("in.qlx", Bytes({0, 0, 0, 0, 0x3D, '"', 0x00, 0x02, '\\', 'x', 'y', 'z', 0, 0, 0xEE}));
  const auto result = Run({"--tokens", "--json", "in.qlx"}, kInfo);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(
      result.stdoutBytes,
      Console(
          "{\"line\":1,\"in_offset\":0,\"in_bytes\":\"00 00 00 00\",\"kind\":\"header\","
          "\"out_offset\":null,\"out_length\":null,\"window_pos\":null,\"source\":null,"
          "\"overlap\":null,\"text\":\"header = 00000000\"}\n"
          "{\"line\":2,\"in_offset\":4,\"in_bytes\":\"3D\",\"kind\":\"flags\",\"out_offset\":0,"
          "\"out_length\":0,\"window_pos\":null,\"source\":null,\"overlap\":null,"
          "\"text\":\"00000004: 3D\"}\n"
          "{\"line\":3,\"in_offset\":5,\"in_bytes\":\"22\",\"kind\":\"literal\",\"out_offset\":0,"
          "\"out_length\":1,\"window_pos\":null,\"source\":null,\"overlap\":null,"
          "\"text\":\"\\\" (22)\"}\n"
          "{\"line\":4,\"in_offset\":6,\"in_bytes\":\"00 02\",\"kind\":\"reference\","
          "\"out_offset\":1,\"out_length\":5,\"window_pos\":0,\"source\":\"zeros\","
          "\"overlap\":false,\"text\":\"00 02 (len = 05, offset = 0000)\"}\n"
          "{\"line\":5,\"in_offset\":8,\"in_bytes\":\"5C\",\"kind\":\"literal\",\"out_offset\":6,"
          "\"out_length\":1,\"window_pos\":null,\"source\":null,\"overlap\":null,"
          "\"text\":\"\\\\ (5C)\"}\n"
          "{\"line\":6,\"in_offset\":9,\"in_bytes\":\"78\",\"kind\":\"literal\",\"out_offset\":7,"
          "\"out_length\":1,\"window_pos\":null,\"source\":null,\"overlap\":null,"
          "\"text\":\"x (78)\"}\n"
          "{\"line\":7,\"in_offset\":10,\"in_bytes\":\"79\",\"kind\":\"literal\",\"out_offset\":8,"
          "\"out_length\":1,\"window_pos\":null,\"source\":null,\"overlap\":null,"
          "\"text\":\"y (79)\"}\n"
          "{\"line\":8,\"in_offset\":11,\"in_bytes\":\"7A\",\"kind\":\"literal\",\"out_offset\":9,"
          "\"out_length\":1,\"window_pos\":null,\"source\":null,\"overlap\":null,"
          "\"text\":\"z (7A)\"}\n"
          "{\"line\":9,\"in_offset\":12,\"in_bytes\":\"00 00\",\"kind\":\"reference\","
          "\"out_offset\":10,\"out_length\":3,\"window_pos\":0,\"source\":\"zeros\","
          "\"overlap\":false,\"text\":\"00 00 (len = 03, offset = 0000)\"}\n"
          "{\"line\":10,\"in_offset\":14,\"in_bytes\":\"EE\",\"kind\":\"eof\",\"out_offset\":13,"
          "\"out_length\":0,\"window_pos\":null,\"source\":null,\"overlap\":null,"
          "\"text\":\"### EOF\"}\n"));
}

TEST_F(InfoBlackBox, StandardInputAsAPipeAndAsAFile) {
  testing_support::ProcessOptions pipe;
  pipe.stdinFrom = testing_support::StdinFrom::kPipe;
  pipe.stdinSource = kCutButWhole;
  const auto listed = Run({"--json", "-"}, pipe, kInfo);
  EXPECT_EQ(listed.exitStatus, 0);
  EXPECT_EQ(listed.stdoutBytes, Console(info_test::ExpectedListingJson("-", kCutButWhole)));

  Put("in.qlx", kExample);
  testing_support::ProcessOptions file;
  file.stdinFrom = testing_support::StdinFrom::kFile;
  file.stdinSource = At("in.qlx").string();
  const auto tokens = Run({"--tokens", "--", "-"}, file, kInfo);
  EXPECT_EQ(tokens.exitStatus, 0);
  EXPECT_EQ(tokens.stdoutBytes, Console(info_test::ExpectedTokenTable(kExample)));
  EXPECT_EQ(Names(), std::set<std::string>{"in.qlx"});
}

TEST_F(InfoBlackBox, CommandLine) {
  Put("in.qlx", kExample);
  const std::string usage =
      "usage: quorlex-info [-t | --tokens | --diff] [--json] [--at OFFSET] FILE...\n"
      "       quorlex-info --scan [--json] [--min-size N] [-j N] FILE...\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string stdoutStart;
    std::string stderrBytes;
  } rows[] = {
      {{}, 2, "", usage},
      {{"-x", "in.qlx"}, 2, "", usage},
      {{"--tokens", "in.qlx", "in.qlx"}, 2, "", usage},
      {{"-t", "--tokens", "in.qlx"}, 2, "", usage},
      {{"-t", "--json", "in.qlx"}, 2, "", usage},
      {{"--diff", "in.qlx"}, 2, "", usage},
      {{"--diff", "in.qlx", "in.qlx", "in.qlx"}, 2, "", usage},
      {{"--diff", "--tokens", "in.qlx", "in.qlx"}, 2, "", usage},
      {{"-t", "--diff", "in.qlx", "in.qlx"}, 2, "", usage},
      {{"--at"}, 2, "", usage},
      {{"in.qlx", "--at"}, 2, "", usage},
      {{"--at", "12x", "in.qlx"}, 2, "", usage},
      {{"--at", "0x", "in.qlx"}, 2, "", usage},
      {{"--at", "-1", "in.qlx"}, 2, "", usage},
      {{"--at", "18446744073709551616", "in.qlx"}, 2, "", usage},
      {{"--diff", "--at", "0", "in.qlx", "in.qlx"}, 2, "", usage},
      {{"--scan", "-t", "in.qlx"}, 2, "", usage},
      {{"--scan", "--tokens", "in.qlx"}, 2, "", usage},
      {{"--scan", "--at", "0", "in.qlx"}, 2, "", usage},
      {{"--min-size", "10", "in.qlx"}, 2, "", usage},
      {{"-j", "2", "in.qlx"}, 2, "", usage},
      {{"--scan", "-j", "two", "in.qlx"}, 2, "", usage},
      {{"--scan", "--min-size", "4294967296", "in.qlx"}, 2, "", usage},
      {{"--at=0x4", "in.qlx"}, 0, "      offset  compressed", ""},
      {{"--scan", "--min-size=1", "-j", "1", "in.qlx"}, 0, "file\toffset\theader", ""},
      {{"--diff", "in.qlx", "."}, 2, "", "quorlex-info: .: "},
      {{"--help"}, 0, usage + "\nLists, tests or tabulates", ""},
      {{"in.qlx", "--bad", "--help"}, 0, usage, ""},
      {{"--version"}, 0, "quorlex-info " QUORLEX_VERSION "\n", ""},
      {{"--", "--help"}, 2, "", "quorlex-info: --help: "},
      // A directory, as "quorlex-info *" meets one.
      {{"."}, 2, "", "quorlex-info: .: "},
      {{"-t", "in.qlx", "."},
       2,
       "",
       "quorlex-info: in.qlx: decoded 10 bytes, header says 16\n"
       "quorlex-info: .: "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const auto result = Run(row.args, kInfo);
    EXPECT_EQ(result.exitStatus, row.status);
    EXPECT_EQ(result.stdoutBytes.substr(0, Console(row.stdoutStart).size()),
              Console(row.stdoutStart));
    if (row.stdoutStart.empty()) {
      EXPECT_EQ(result.stdoutBytes, "");
    }
    EXPECT_EQ(result.stderrBytes.substr(0, Console(row.stderrBytes).size()),
              Console(row.stderrBytes));
    EXPECT_EQ(Names(), std::set<std::string>{"in.qlx"});
  }
  EXPECT_EQ(Run({"--version"}, kInfo).stdoutBytes, Console("quorlex-info " QUORLEX_VERSION "\n"));
}

// Eight literals, then a copy of 18 bytes from output 0 (over its own output), one of 3 from
// output 2 and six literals; with a header of 35.
const std::string kCopies =
    Bytes({35, 0, 0, 0, 0xFF}) + "ABCDEFGH" + Bytes({0xFC, 0xEE, 0xFF, 0xF0, 0xF0}) + "IJKLMN";

// The JSON listing line of a whole stream at offset of a larger file named file: the model's of
// the stream alone, with its offset and extent.
std::string ListingJsonAt(const std::string& file, std::size_t offset, const std::string& stream) {
  std::string line = info_test::ExpectedListingJson(file, stream);
  const std::string key = "\"compressed_size\"";
  return line.insert(line.find(key), "\"offset\":" + std::to_string(offset) +
                                         ",\"in_length\":" + std::to_string(stream.size()) + ",");
}

// What the packer makes of payload.
std::string Packed(const std::string& payload) {
  const pack::PackResult packed =
      pack::Pack(std::vector<std::uint8_t>(payload.begin(), payload.end()));
  return {packed.bytes.begin(), packed.bytes.end()};
}

// The lines of text, without their line ends.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  const std::string end = Console("\n");
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = text.find(end, at);
    if (next == std::string::npos) next = text.size();
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

// The TSV fields of a line.
std::vector<std::string> FieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', at)) {
    fields.push_back(line.substr(at, tab - at));
    at = tab + 1;
  }
  fields.push_back(line.substr(at));
  return fields;
}

// A JSON string of printable ASCII text.
std::string JsonOf(const std::string& text) {
  std::string json = "\"";
  for (const char ch : text) {
    if (ch == '"' || ch == '\\') json += '\\';
    json += ch;
  }
  return json + '"';
}

// Streams packed between fillers of noise are found where they were put, each once, with their
// lengths and previews, in the TSV and the JSON alike and on one thread or four; --min-size drops
// the short one.
TEST_F(InfoBlackBox, ScanFindsThePackedStreamsOfAContainer) {
  const std::string text = testing_support::SeededWords(5000, 29);
  const std::string elf =
      "\x7F"
      "ELF" +
      testing_support::SeededWords(3000, 30);
  const std::string records = testing_support::SeededWords(600, 31);
  const std::string payloads[] = {text, elf, records};
  std::string container;
  struct Planted {
    std::size_t offset;
    std::string stream;
    std::string payload;
  };
  std::vector<Planted> planted;
  std::uint32_t seed = 1;
  for (const std::string& payload : payloads) {
    container += testing_support::SeededNoise(90000, seed++);
    planted.push_back({container.size(), Packed(payload), payload});
    container += planted.back().stream;
  }
  container += testing_support::SeededNoise(70000, seed);
  Put("c.bin", container);

  const auto tsv = Run({"--scan", "-j", "1", "c.bin"}, kInfo);
  EXPECT_EQ(tsv.exitStatus, 0);
  EXPECT_EQ(tsv.stderrBytes, "");
  const std::vector<std::string> lines = LinesOf(tsv.stdoutBytes);
  ASSERT_EQ(lines.size(), 1 + planted.size()) << tsv.stdoutBytes;
  EXPECT_EQ(lines[0], "file\toffset\theader\tin_length\tevidence_bits\tpreview");
  std::string json;
  for (std::size_t k = 0; k < planted.size(); ++k) {
    const std::vector<std::string> fields = FieldsOf(lines[k + 1]);
    ASSERT_EQ(fields.size(), 6u) << lines[k + 1];
    EXPECT_EQ(fields[0], "c.bin");
    EXPECT_EQ(fields[1], std::to_string(planted[k].offset));
    EXPECT_EQ(fields[2], std::to_string(planted[k].payload.size()));
    EXPECT_EQ(fields[3], std::to_string(planted[k].stream.size()));
    EXPECT_GE(std::stod(fields[4]), 40.0);
    json += R"({"file":"c.bin","offset":)" + fields[1] + R"(,"header":)" + fields[2] +
            R"(,"in_length":)" + fields[3] + R"(,"evidence_bits":)" + fields[4] + R"(,"preview":)" +
            JsonOf(fields[5]) + "}" + Console("\n");
  }
  EXPECT_EQ(FieldsOf(lines[1])[5], QuotedName(text.substr(0, 32)));
  EXPECT_EQ(FieldsOf(lines[2])[5], "ELF");

  const auto four = Run({"--scan", "-j", "4", "c.bin"}, kInfo);
  EXPECT_EQ(four.exitStatus, 0);
  EXPECT_EQ(four.stdoutBytes, tsv.stdoutBytes);
  const auto jsonRows = Run({"--scan", "--json", "c.bin"}, kInfo);
  EXPECT_EQ(jsonRows.exitStatus, 0);
  EXPECT_EQ(jsonRows.stdoutBytes, json);
  // The last stream decodes to 600 bytes.
  const auto large = Run({"--scan", "--min-size", "601", "c.bin", "c.bin"}, kInfo);
  EXPECT_EQ(large.exitStatus, 0);
  const std::vector<std::string> kept = LinesOf(large.stdoutBytes);
  EXPECT_EQ(kept, (std::vector<std::string>{lines[0], lines[1], lines[2], lines[1], lines[2]}));
  // Files scanned at once come out in the order given, as one thread gives them.
  Put("d.bin", testing_support::SeededNoise(3000, 7) + Packed(records) + "tail");
  const auto d = Run({"--scan", "-j", "1", "d.bin"}, kInfo);
  ASSERT_EQ(LinesOf(d.stdoutBytes).size(), 2u) << d.stdoutBytes;
  const std::string dRow = LinesOf(d.stdoutBytes)[1];
  const std::vector<std::string> many = {lines[0], dRow, lines[1], lines[2], lines[3], dRow, dRow};
  for (const char* threads : {"1", "3", "8"}) {
    SCOPED_TRACE(threads);
    const auto files = Run({"--scan", "-j", threads, "d.bin", "c.bin", "d.bin", "d.bin"}, kInfo);
    EXPECT_EQ(files.exitStatus, 0);
    EXPECT_EQ(LinesOf(files.stdoutBytes), many);
  }
  // A file that cannot be read is said, and the others are scanned.
  const auto missing = Run({"--scan", "missing", "c.bin"}, kInfo);
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_EQ(missing.stdoutBytes, tsv.stdoutBytes);
  EXPECT_EQ(missing.stderrBytes.rfind("quorlex-info: missing: ", 0), 0u) << missing.stderrBytes;
  EXPECT_EQ(Names(), (std::set<std::string>{"c.bin", "d.bin"}));
}

// A stream at an offset ends at the token that completes its header's length, whatever follows
// it; one whose input runs out first is cut, at an offset of the file, and its extent is all that
// was left. The token table is that of the stream alone.
TEST_F(InfoBlackBox, StreamAtAnOffset) {
  std::string text;
  for (const auto& file : info_test::SweepFiles()) {
    if (file.name == "text-5000") text = file.bytes;
  }
  ASSERT_FALSE(text.empty());
  const std::string junk = "JUNK..!";
  std::string overshoot = kCopies;
  overshoot[0] = 20;
  std::string fewLeft = Bytes({20, 0, 0, 0, 0xFF}) + "abcdefgh";
  const struct {
    const char* name;
    std::string bytes;
    const char* at;
    std::string json;
  } rows[] = {
      {"whole", junk + text + std::string(100, '\xAA'), "7", ListingJsonAt("whole", 7, text)},
      {"hex", junk + text + std::string(100, '\xAA'), "0x7", ListingJsonAt("hex", 7, text)},
      {"empty", "abc" + Bytes({0, 0, 0, 0}) + junk, "3",
       ListingJsonAt("empty", 3, Bytes({0, 0, 0, 0}))},
      // The copy of 18 passes the header's 20 bytes: the stream ends there, too long.
      {"overshoot", "abc" + overshoot, "3",
       R"({"file":"overshoot","offset":3,"in_length":16,"compressed_size":16,"header":20,)"
       R"("decoded_size":26,"ratio":1.625,"groups":2,"literals":8,"references":1,"end":"clean",)"
       R"("cut_offset":null,"tail_bytes":0,"ok":false,"problem":"decoded 26 bytes, header says 20"})"
       "\n"},
      {"inside", "abc" + kCopies.substr(0, kCopies.size() - 1), "3",
       R"({"file":"inside","offset":3,"in_length":23,"compressed_size":23,"header":35,)"
       R"("decoded_size":34,"ratio":1.478,"groups":2,"literals":13,"references":2,"end":"cut",)"
       R"("cut_offset":26,"tail_bytes":0,"ok":false,"problem":"decoded 34 bytes, header says 35; )"
       R"(ends inside a group at input offset 0x1A"})"
       "\n"},
      // Five bytes are too few for the next group, where a file of its own would have a tail.
      {"few-left", "abc" + fewLeft + "12345", "3",
       R"({"file":"few-left","offset":3,"in_length":18,"compressed_size":18,"header":20,)"
       R"("decoded_size":8,"ratio":0.444,"groups":1,"literals":8,"references":0,"end":"cut",)"
       R"("cut_offset":16,"tail_bytes":0,"ok":false,"problem":"decoded 8 bytes, header says 20; )"
       R"(ends inside a group at input offset 0x10"})"
       "\n"},
      {"past-end", "abc", "5",
       R"({"file":"past-end","offset":5,"in_length":0,"compressed_size":0,"header":null,)"
       R"("decoded_size":0,"ratio":null,"groups":0,"literals":0,"references":0,"end":"short",)"
       R"("cut_offset":null,"tail_bytes":0,"ok":false,"problem":"shorter than its 4-byte header"})"
       "\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Put(row.name, row.bytes);
    const auto listed = Run({"--json", "--at", row.at, row.name}, kInfo);
    EXPECT_EQ(listed.exitStatus, 0);
    EXPECT_EQ(listed.stderrBytes, "");
    EXPECT_EQ(listed.stdoutBytes, Console(row.json));
    const bool ok = row.json.find("\"ok\":true") != std::string::npos;
    const auto tested = Run({"-t", "--at", row.at, row.name}, kInfo);
    EXPECT_EQ(tested.exitStatus, ok ? 0 : 1);
    const std::size_t problem = row.json.find(R"("problem":")");
    EXPECT_EQ(tested.stderrBytes,
              ok ? ""
                 : Console("quorlex-info: " + std::string(row.name) + ": " +
                           row.json.substr(problem + 11, row.json.size() - problem - 14) + "\n"));
  }
  // The table gives the offset first; the token table is the stream's alone, to its last token.
  const auto table = Run({"--at", "7", "whole"}, kInfo);
  EXPECT_EQ(table.exitStatus, 0);
  EXPECT_EQ(table.stdoutBytes.substr(0, Console("      offset  compressed").size()),
            Console("      offset  compressed"));
  EXPECT_NE(table.stdoutBytes.find(
                Console("\n           7        " + std::to_string(text.size()) + "        5000")),
            std::string::npos)
      << table.stdoutBytes;
  const auto tokens = Run({"--tokens", "--at", "7", "whole"}, kInfo);
  EXPECT_EQ(tokens.exitStatus, 0);
  EXPECT_EQ(tokens.stdoutBytes, Console(info_test::ExpectedTokenTable(text)));
  // A pipe has its stream at an offset too.
  testing_support::ProcessOptions pipe;
  pipe.stdinFrom = testing_support::StdinFrom::kPipe;
  pipe.stdinSource = "abc" + overshoot;
  const auto piped = Run({"--json", "--at", "3", "-"}, pipe, kInfo);
  EXPECT_EQ(
      piped.stdoutBytes.substr(0, Console(R"({"file":"-","offset":3,"in_length":16,)").size()),
      Console(R"({"file":"-","offset":3,"in_length":16,)"));
}

// The differences of two files as a table: a literal changed and copied later, a copy made of
// two other copies, and ends that differ; the same rows as JSON, and the exit status of diff(1).
TEST_F(InfoBlackBox, DiffOfTwoFiles) {
  std::string changed = kCopies;
  changed[6] = 'b';
  Put("a.qlx", kCopies);
  Put("b.qlx", changed + "xy");
  const std::string header =
      "kind\tout_offset\tchanged_bytes\tfirst_changed\ta_first_line\ta_last_line\ta_tokens\t"
      "a_in_offset\ta_in_length\ta_out_length\ta_next_in\ta_next_slot\tb_first_line\tb_last_line\t"
      "b_tokens\tb_in_offset\tb_in_length\tb_out_length\tb_next_in\tb_next_slot\n";
  // Line 4 is the literal B at output 1; line 12 the copy at output 8 of B (output 9, 17, 25);
  // then b's two tail bytes at input 24.
  const std::string rows =
      "tokens\t1\t1\t1\t4\t4\t1\t6\t1\t1\t7\t2\t4\t4\t1\t6\t1\t1\t7\t2\n"
      "output\t8\t3\t9\t12\t12\t1\t14\t2\t18\t16\t1\t12\t12\t1\t14\t2\t18\t16\t1\n"
      "end\t35\t0\t\t\t\t0\t24\t0\t0\t\t\t\t\t0\t24\t2\t0\t\t\n";
  auto result = Run({"--diff", "a.qlx", "b.qlx"}, kInfo);
  EXPECT_EQ(result.exitStatus, 1) << result.stderrBytes;
  EXPECT_EQ(result.stdoutBytes, Console(header + rows));
  EXPECT_EQ(result.stderrBytes, "");
  result = Run({"--json", "--diff", "a.qlx", "b.qlx"}, kInfo);
  EXPECT_EQ(result.exitStatus, 1);
  const std::string json = result.stdoutBytes;
  EXPECT_EQ(json.substr(0, json.find('\n') + 1),
            Console("{\"kind\":\"tokens\",\"out_offset\":1,\"changed_bytes\":1,\"first_changed\":1,"
                    "\"a_first_line\":4,\"a_last_line\":4,\"a_tokens\":1,\"a_in_offset\":6,"
                    "\"a_in_length\":1,\"a_out_length\":1,\"a_next_in\":7,\"a_next_slot\":2,"
                    "\"b_first_line\":4,\"b_last_line\":4,\"b_tokens\":1,\"b_in_offset\":6,"
                    "\"b_in_length\":1,\"b_out_length\":1,\"b_next_in\":7,\"b_next_slot\":2}\n"));
  EXPECT_NE(
      json.find("\"kind\":\"end\",\"out_offset\":35,\"changed_bytes\":0,\"first_changed\":null,"
                "\"a_first_line\":null"),
      std::string::npos)
      << json;

  // The 18-byte copy made as copies of 10 and 11 bytes: the same output, other tokens.
  Put("split.qlx",
      Bytes({35, 0, 0, 0, 0xFF}) + "ABCDEFGH" + Bytes({0xFC, 0xEE, 0xF7, 0xF0, 0xF8}) + "IJKLMN");
  result = Run({"--diff", "a.qlx", "split.qlx"}, kInfo);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.stdoutBytes,
            Console(header +
                    "tokens\t8\t0\t\t12\t13\t2\t14\t4\t21\t18\t2\t12\t13\t2\t14\t4\t21\t18\t2\n"));

  result = Run({"--diff", "--", "a.qlx", "-"}, kInfo);
  EXPECT_EQ(result.exitStatus, 1) << "standard input, here empty, is a stream too";
  result = Run({"--diff", "a.qlx", "a.qlx"}, kInfo);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.stdoutBytes, Console(header));
  EXPECT_EQ(Names(), (std::set<std::string>{"a.qlx", "b.qlx", "split.qlx"}));
}

// The token table's first row, as TSV and as JSON, of a stream whose header is 0.
const std::string kTsvFirstLine =
    "line\tin_offset\tin_bytes\tkind\tout_offset\tout_length\twindow_pos\tsource\toverlap\ttext\n";
const std::string kJsonFirstLine =
    "{\"line\":1,\"in_offset\":0,\"in_bytes\":\"00 00 00 00\",\"kind\":\"header\","
    "\"out_offset\":null,\"out_length\":null,\"window_pos\":null,\"source\":null,"
    "\"overlap\":null,\"text\":\"header = 00000000\"}\n";

#ifdef _WIN32

// Windows has no pipe signal: a reader that leaves fails the write, which is said, and the run
// ends, never a hang.
TEST_F(InfoBlackBox, AReaderThatLeavesEndsTheRun) {
  Put("in.qlx", testing_support::RepeatingStream(20000));
  testing_support::ProcessOptions options;
  options.stdoutReadLimit = 100;
  options.timeoutSeconds = testing_support::kHangSeconds;
  const auto result = Run({"--tokens", "in.qlx"}, options, kInfo);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.stderrBytes.rfind("quorlex-info: standard output: ", 0), 0u)
      << result.stderrBytes;
  EXPECT_EQ(result.stderrBytes.find('\n'), result.stderrBytes.size() - 1) << result.stderrBytes;
}

#else

// A FIFO that a thread of the test fills with zeros, total bytes of them, until its reader is
// gone: a header of 0, then groups of a flag byte and eight references of three zeros, about
// 600 bytes of token table for every 17 bytes fed.
class ZeroFeeder final {
 public:
  ZeroFeeder(const std::filesystem::path& path, std::uint64_t total) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // Opened for reading by whoever takes it as standard input, which is what lets open return.
    thread_ = std::thread([this, path, total] {
      const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      const std::vector<char> zeros(std::size_t{64} << 10, 0);
      while (fed_ < total) {
        const ssize_t put =
            write(fd, zeros.data(),
                  static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), total - fed_)));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        fed_ += static_cast<std::uint64_t>(put);
      }
      close(fd);
    });
  }
  ~ZeroFeeder() {
    if (thread_.joinable()) thread_.join();
  }
  ZeroFeeder(const ZeroFeeder&) = delete;
  ZeroFeeder& operator=(const ZeroFeeder&) = delete;

  // Waits until the reader has gone or every byte is written: how many were.
  std::uint64_t Fed() {
    if (thread_.joinable()) thread_.join();
    return fed_;
  }

 private:
  std::uint64_t fed_ = 0;
  std::thread thread_;
};

// A reader of the token table that leaves after its first line, as `| head -1` does, ends the
// run at once by the pipe's signal, quietly, as it ends cat; a standard output closed at the
// start ends it at once with the system's reason. "At once" by what the run read: it is fed
// 64 MiB through a pipe and must stop long before it has taken them all.
TEST_F(InfoBlackBox, AReaderThatLeavesEndsTheRunAtOnceAndQuietly) {
  // The feeder's write after the run has gone must fail, not end the test.
  const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
  constexpr std::uint64_t kTotal = std::uint64_t{64} << 20;
  const struct {
    const char* name;
    bool json;
    bool closed;
  } rows[] = {
      {"TSV, a reader that leaves", false, false},
      {"JSON, a reader that leaves", true, false},
      {"TSV, standard output closed", false, true},
      {"JSON, standard output closed", true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(At("zeros"));
    ZeroFeeder feeder(At("zeros"), kTotal);
    testing_support::ProcessOptions options;
    options.stdinFrom = testing_support::StdinFrom::kFile;
    options.stdinSource = At("zeros").string();
    options.timeoutSeconds = testing_support::kHangSeconds;
    const std::string& first = row.json ? kJsonFirstLine : kTsvFirstLine;
    std::vector<std::string> args = {"--tokens", "-"};
    if (row.json) args.insert(args.begin(), "--json");
    if (row.closed) {
      options.closedDescriptors = {1};
    } else {
      options.stdoutReadLimit = first.size();
    }
    const auto result = Run(args, options, kInfo);
    const std::uint64_t fed = feeder.Fed();
    EXPECT_FALSE(result.timedOut);
    EXPECT_LT(fed, kTotal / 8) << "the run read on after its output had failed";
    if (row.closed) {
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.exitStatus, 2);
      EXPECT_EQ(result.stderrBytes,
                "quorlex-info: standard output: " + std::string(std::strerror(EBADF)) + "\n");
    } else {
      EXPECT_EQ(result.signal, SIGPIPE);
      EXPECT_EQ(result.stderrBytes, "");
      EXPECT_EQ(result.stdoutBytes, first);
    }
  }
  std::signal(SIGPIPE, oldPipe);
  std::filesystem::remove(At("zeros"));
  EXPECT_EQ(Names(), std::set<std::string>{});
}

// Every mode that writes to standard output says so when it was closed at the start, with the
// system's words and status 2; -t writes nothing there and does not fail.
TEST_F(InfoBlackBox, AStandardOutputClosedAtTheStartIsSaid) {
  Put("in.qlx", kExample);
  const std::string closed =
      "quorlex-info: standard output: " + std::string(std::strerror(EBADF)) + "\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } rows[] = {
      {{"in.qlx"}, 2, closed},
      {{"--json", "in.qlx"}, 2, closed},
      {{"--tokens", "in.qlx"}, 2, closed},
      {{"--tokens", "--json", "in.qlx"}, 2, closed},
      {{"--version"}, 2, closed},
      {{"--help"}, 2, closed},
      {{"-t", "in.qlx"}, 1, "quorlex-info: in.qlx: decoded 10 bytes, header says 16\n"},
      {{"in.qlx", "missing.qlx"},
       2,
       "quorlex-info: missing.qlx: " + testing_support::ReasonNoSuchFile() + "\n" + closed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    testing_support::ProcessOptions options;
    options.closedDescriptors = {1};
    const auto result = Run(row.args, options, kInfo);
    EXPECT_EQ(result.exitStatus, row.status);
    EXPECT_EQ(result.stderrBytes, row.err);
    EXPECT_EQ(Names(), std::set<std::string>{"in.qlx"});
  }
}

// A token table past a file-size limit (ulimit -f) fails the write as a full disk would: the
// system's reason, status 2, and nothing past the limit.
TEST_F(InfoBlackBox, AFileSizeLimitFailsTheWriteWithItsReason) {
  Put("in.qlx", testing_support::RepeatingStream(20000));
  const int table = open(At("table").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  testing_support::ProcessOptions options;
  options.stdoutDescriptor = table;
  options.fileSizeLimit = 10000;
  const auto result =
      table >= 0 ? Run({"--tokens", "in.qlx"}, options, kInfo) : testing_support::ProcessResult{};
  if (table >= 0) close(table);
  ASSERT_GE(table, 0);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.stderrBytes,
            "quorlex-info: standard output: " + std::string(std::strerror(EFBIG)) + "\n");
  EXPECT_LE(std::filesystem::file_size(At("table")), 10000u);
}

// A standard input closed at the start is named as the packer and the view name it.
TEST_F(InfoBlackBox, AStandardInputClosedAtTheStartIsNamed) {
  const std::string message =
      "quorlex-info: standard input: " + std::string(std::strerror(EBADF)) + "\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string> >{
           {"-"}, {"--json", "-"}, {"-t", "-"}, {"--tokens", "--", "-"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    testing_support::ProcessOptions options;
    options.closedDescriptors = {0};
    const auto result = Run(args, options, kInfo);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.stderrBytes, message);
  }
}

// Names with a line end, bytes that are not UTF-8 and quotes: each is one field of one line in
// the listing and in every message, and --json is UTF-8 whatever the name, from which
// os.fsencode(json.loads(line)["file"]) gives the name's bytes back.
TEST_F(InfoBlackBox, ANameIsOneFieldOfOneLineAndJsonStaysUtf8) {
  const std::string forged = "e\nquorlex-info: h.qlx: fake";
  const std::string undecodable = "\xFF\xFE";
  const std::string quoted = "\"q\".qlx";
  for (const std::string& name : {forged, undecodable, quoted}) Put(name, kExample);
  const auto listed = Run({forged, undecodable, quoted, "missing\n.qlx"}, kInfo);
  EXPECT_EQ(listed.exitStatus, 2);
  const std::string row =
      "        14          16          10   0.714         1         7           1  "
      "clean         bad      ";
  EXPECT_EQ(listed.stdoutBytes,
            "compressed      header     decoded   ratio    groups  literals  references  "
            "end           verdict  file\n" +
                row + "\"e\\nquorlex-info: h.qlx: fake\"\n" + row + "\"\\xFF\\xFE\"\n" + row +
                "\"\\\"q\\\".qlx\"\n"
                "        42          48          30   0.714         3        21           3  "
                "              3 bad    (3 files)\n");
  EXPECT_EQ(listed.stderrBytes,
            "quorlex-info: \"missing\\n.qlx\": " + testing_support::ReasonNoSuchFile() + "\n");

  const auto json = Run({"--json", undecodable, forged}, kInfo);
  EXPECT_EQ(json.exitStatus, 0);
  const std::string jsonLine = info_test::ExpectedListingJson("NAME", kExample);
  const auto named = [&jsonLine](const std::string& file) {
    std::string line = jsonLine;
    return line.replace(line.find("NAME"), 4, file);
  };
  EXPECT_EQ(json.stdoutBytes, named("\\uDCFF\\uDCFE") + named("e\\nquorlex-info: h.qlx: fake"));

  const auto tested = Run({"-t", forged, quoted}, kInfo);
  EXPECT_EQ(tested.exitStatus, 1);
  EXPECT_EQ(tested.stderrBytes,
            "quorlex-info: \"e\\nquorlex-info: h.qlx: fake\": decoded 10 bytes, header says 16\n"
            "quorlex-info: \"\\\"q\\\".qlx\": decoded 10 bytes, header says 16\n");
}

#endif

// An address-space limit a quarter of the input's size: the listing reads it through a bounded
// buffer.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST_F(InfoBlackBox, MemoryIsBoundedWhateverTheInputsSize) {
  if (!testing_support::HostIsPosix()) GTEST_SKIP() << "no address-space limit on this host";
  if (testing_support::UnderEmulator()) {
    GTEST_SKIP() << "an emulator or valgrind needs the limited address space for itself";
  }
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under RLIMIT_AS";
  // Zeros are a header of 0, then groups of a flag byte and eight references of 3 zero bytes,
  // 17 bytes each, here with a tail of 5: a sparse file of about 256 MiB that takes no room.
  constexpr std::uintmax_t kGroups = 15790320;
  constexpr std::uintmax_t kSize = 4 + 17 * kGroups + 5;
  Put("zeros.qlx", "");
  std::filesystem::resize_file(At("zeros.qlx"), kSize);
  testing_support::ProcessOptions options;
  options.addressSpaceLimit = std::uint64_t{64} << 20;
  const auto result = Run({"--json", "zeros.qlx"}, options, kInfo);
  EXPECT_EQ(result.exitStatus, 0) << result.stderrBytes;
  EXPECT_EQ(result.stdoutBytes,
            Console("{\"file\":\"zeros.qlx\",\"compressed_size\":" + std::to_string(kSize) +
                    ",\"header\":0,\"decoded_size\":" + std::to_string(kGroups * 24) +
                    ",\"ratio\":1.412,\"groups\":" + std::to_string(kGroups) +
                    ",\"literals\":0,\"references\":" + std::to_string(kGroups * 8) +
                    ",\"end\":\"tail\",\"cut_offset\":null,\"tail_bytes\":5,\"ok\":false,"
                    "\"problem\":\"decoded " +
                    std::to_string(kGroups * 24) + " bytes, header says 0\"}\n"));

  // Two such files of 85 MB, one with a flag byte near its end made 01, which reads a literal and
  // seven references: the rest of that stream moves a byte on, up to a tail of 6. The diff
  // decodes both side by side in the same bounds.
  constexpr std::uintmax_t kDiffGroups = 5000000;
  constexpr std::uintmax_t kDiffSize = 4 + 17 * kDiffGroups + 5;
  for (const char* name : {"a.qlx", "b.qlx"}) {
    Put(name, "");
    std::filesystem::resize_file(At(name), kDiffSize);
  }
  {
    std::fstream b(At("b.qlx"), std::ios::in | std::ios::out | std::ios::binary);
    b.seekp(static_cast<std::streamoff>(kDiffSize - 5 - std::uintmax_t{17} * 3));
    b.put('\x01');
  }
  const auto diff = Run({"--diff", "a.qlx", "b.qlx"}, options, kInfo);
  EXPECT_EQ(diff.exitStatus, 1) << diff.stderrBytes;
  // The header row, the tokens of the last three groups and the ends.
  EXPECT_EQ(std::count(diff.stdoutBytes.begin(), diff.stdoutBytes.end(), '\n'), 3)
      << diff.stdoutBytes;
}

}  // namespace
