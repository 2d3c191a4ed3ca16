// quorlex-info's texts in-process: the token table's rows in TSV and JSON for rows whose fields
// are known by hand, the ratio's rounding, JSON strings, names as every program's lines of text
// show them, and the listing's JSON of each ending.

#include <gtest/gtest.h>

#include <string>

#include "command/ICommandLine.h"
#include "command/NameText.h"
#include "info/ITokenTableWriter.h"
#include "info/InfoFormat.h"
#include "info/ScanTable.h"
#include "tests/support/Files.h"
#include "tool/ITokenCursor.h"
#include "tool/StreamSummary.h"

namespace {

using testing_support::Bytes;

// Walks the cursor over input until Next gives null and joins the rows it yields, so a test can
// compare a whole table, or pick one row out of it, as a single string.
std::string Table(const std::string& input, bool json) {
  ITokenCursor cursor(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  std::string out;
  info::ITokenTableWriter writer;
  // One buffer serves every row, each written over the last, so a row must be appended to out
  // before the next is formatted. The writer returns the end of what it wrote, and the length
  // comes from that pointer, not from a terminator.
  char line[info::kTokenRowMax];
  while (const TokenRow* row = cursor.Next()) {
    const char* end = json ? writer.Json(*row, line) : writer.Tsv(*row, line);
    out.append(line, static_cast<std::size_t>(end - line));
  }
  return out;
}

// The worked example: a literal, the reference that copies it three times, six literals.
TEST(InfoFormat, TokenRowsOfTheWorkedExample) {
  // The flag byte FD is 11111101 and is read from its lowest bit: a set bit is the literal A, the
  // clear one a reference, and six set bits follow. EE F0 names window position 0FEE, which is
  // 4078, and length 3. Its source is output byte 0 while it writes from byte 1, so it overlaps
  // itself and repeats A. The output is 1 + 3 + 6 = 10 bytes.
  const std::string example =
      Bytes({0x10, 0x00, 0x00, 0x00, 0xFD, 0x41, 0xEE, 0xF0, 0x42, 0x5A, 0x0A, 0x44, 0x45, 0x46});
  EXPECT_EQ(Table(example, false),
            "1\t0\t10 00 00 00\theader\t\t\t\t\t\theader = 00000010\n"
            "2\t4\tFD\tflags\t0\t0\t\t\t\t00000004: FD\n"
            "3\t5\t41\tliteral\t0\t1\t\t\t\tA (41)\n"
            "4\t6\tEE F0\treference\t1\t3\t4078\t0\t1\tEE F0 (len = 03, offset = 0FEE)\n"
            "5\t8\t42\tliteral\t4\t1\t\t\t\tB (42)\n"
            "6\t9\t5A\tliteral\t5\t1\t\t\t\tZ (5A)\n"
            "7\t10\t0A\tliteral\t6\t1\t\t\t\t0A\n"
            "8\t11\t44\tliteral\t7\t1\t\t\t\tD (44)\n"
            "9\t12\t45\tliteral\t8\t1\t\t\t\tE (45)\n"
            "10\t13\t46\tliteral\t9\t1\t\t\t\tF (46)\n");
  const std::string json = Table(example, true);
  EXPECT_EQ(json.substr(0, json.find('\n') + 1),
            "{\"line\":1,\"in_offset\":0,\"in_bytes\":\"10 00 00 00\",\"kind\":\"header\","
            "\"out_offset\":null,\"out_length\":null,\"window_pos\":null,\"source\":null,"
            "\"overlap\":null,\"text\":\"header = 00000010\"}\n");
  // JSON gives overlap as true where the TSV row has 1, while source stays a plain number.
  EXPECT_NE(json.find("{\"line\":4,\"in_offset\":6,\"in_bytes\":\"EE F0\",\"kind\":\"reference\","
                      "\"out_offset\":1,\"out_length\":3,\"window_pos\":4078,\"source\":0,"
                      "\"overlap\":true,\"text\":\"EE F0 (len = 03, offset = 0FEE)\"}\n"),
            std::string::npos);
}

// A cut of a literal has no bytes of its own: its in_bytes is empty, and null in JSON.
TEST(InfoFormat, EofRows) {
  // A reference, then six of the seven literals the flags announce.
  const std::string cutLiteral = Bytes({4, 0, 0, 0, 0xFE, 0xEE, 0xF0}) + "abcdef";
  const std::string tsv = Table(cutLiteral, false);
  // The search starts at size - 2 to step over the table's final newline, so it finds the one
  // before the last row. That row is number 10, after the header, flags, reference and six
  // literals. Its input offset is 4 + 1 + 2 + 6 = 13 and its output offset 3 + 6 = 9.
  EXPECT_EQ(tsv.substr(tsv.rfind('\n', tsv.size() - 2) + 1),
            "10\t13\t\teof\t9\t0\t\t\t\t### EOF\n");
  const std::string json = Table(cutLiteral, true);
  EXPECT_EQ(json.substr(json.rfind('\n', json.size() - 2) + 1),
            "{\"line\":10,\"in_offset\":13,\"in_bytes\":null,\"kind\":\"eof\",\"out_offset\":9,"
            "\"out_length\":0,\"window_pos\":null,\"source\":null,\"overlap\":null,"
            "\"text\":\"### EOF\"}\n");
}

TEST(InfoFormat, RatioInThousandthsRoundedHalfUp) {
  // The rows sit on both sides of a rounding step: 1 / 2000 is exactly half a thousandth and goes
  // up to 0.001, while 1 / 2001 falls just below and gives 0.000. 19995 / 10000 carries into the
  // whole part. A compressed size of 0 has no ratio and gives a dash.
  const struct {
    std::int64_t decoded;
    std::int64_t compressed;
    const char* text;
  } rows[] = {
      {0, 0, "-"},
      {0, 5, "0.000"},
      {10, 14, "0.714"},
      {2, 3, "0.667"},
      {1, 8, "0.125"},
      {1, 2000, "0.001"},
      {1, 2001, "0.000"},
      {19995, 10000, "2.000"},
      {19994, 10000, "1.999"},
      {18, 2, "9.000"},
      {999999, 1000000, "1.000"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(RatioText(row.decoded, row.compressed), row.text)
        << row.decoded << " / " << row.compressed;
  }
}

// JSON strings are UTF-8 whatever the text: each byte that is not well-formed UTF-8 is the lone
// surrogate Python's surrogateescape makes of it, and well-formed UTF-8 stays as it is.
TEST(InfoFormat, JsonStrings) {
  const struct {
    std::string text;
    std::string json;
  } rows[] = {
      {std::string("a\"b\\c\n\t\r\x01\x1F\x7F\xC3\xA9", 13),
       "\"a\\\"b\\\\c\\n\\t\\r\\u0001\\u001F\x7F\xC3\xA9\""},
      {"\xFF\xFE", R"("\uDCFF\uDCFE")"},
      // A code point past U+10FFFF, overlong forms of NUL and of "/", a surrogate, a cut sequence,
      // a stray continuation byte; then the longest forms that are well-formed.
      {"\xF4\x90\x80\x80", R"("\uDCF4\uDC90\uDC80\uDC80")"},
      {"\xC0\x80", R"("\uDCC0\uDC80")"},
      {"\xE0\x80\xAF", R"("\uDCE0\uDC80\uDCAF")"},
      {"\xED\xA0\x80", R"("\uDCED\uDCA0\uDC80")"},
      {"a\xE2\x82", R"("a\uDCE2\uDC82")"},
      {std::string("\x80") + "a", R"("\uDC80a")"},
      {"\xF4\x8F\xBF\xBF \xEF\xBF\xBF \xE2\x80\xA8",
       "\"\xF4\x8F\xBF\xBF \xEF\xBF\xBF \xE2\x80\xA8\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.text));
    std::string out;
    info::AppendJsonString(row.text, out);
    EXPECT_EQ(out, row.json);
  }
}

// A name in a line of text is one field of that line: as it is when nothing in it could break
// the line, mislead or be lost, quoted with C escapes otherwise.
TEST(InfoFormat, NamesAreOneFieldOfOneLine) {
  const struct {
    std::string name;
    std::string shown;
  } rows[] = {
      {"in.qlx", "in.qlx"},
      {"-", "-"},
      {"dir/a b.qlx", "dir/a b.qlx"},
      {"C:\\data\\in.qlx", "C:\\data\\in.qlx"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80.qlx", "caf\xC3\xA9 \xF0\x9F\x98\x80.qlx"},
      {"\xC2\xA0", "\xC2\xA0"},
      {"", "\"\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"e\nquorlex-info: h.qlx: fake", R"("e\nquorlex-info: h.qlx: fake")"},
      {"a\\b\tc", R"("a\\b\tc")"},
      {"\a\b\v\f\r", R"("\a\b\v\f\r")"},
      {std::string("nul\0esc", 7) + "\x1B" + "del\x7F", R"("nul\x00esc\x1Bdel\x7F")"},
      // C1 controls and the separators, byte by byte; é stays as it is within the quotes.
      {"\xC3\xA9\xC2\x85\xC2\x9F", "\"\xC3\xA9\\xC2\\x85\\xC2\\x9F\""},
      {std::string("a\xE2\x80\xA8") + "b\xE2\x80\xA9", R"("a\xE2\x80\xA8b\xE2\x80\xA9")"},
      {"\xFF\xFE", R"("\xFF\xFE")"},
      {"\xC0\x80|\xE0\x80\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\xE2\x82",
       R"("\xC0\x80|\xE0\x80\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\xE2\x82")"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.name));
    EXPECT_EQ(QuotedName(row.name), row.shown);
    if (row.name != "-") {
      EXPECT_EQ(MessageName(row.name, true), row.shown);
    }
  }
  EXPECT_EQ(MessageName("-", false), "standard input");
  EXPECT_EQ(MessageName("-", true), "standard output");
}

// The listing's JSON of every ending, without a file name as the Python module gives it.
TEST(InfoFormat, ListingJsonOfEachEnding) {
  // In the cut row, 7F announces seven literals and then a reference, of which only the first byte
  // is there. The cut offset is where that reference starts, 4 + 1 + 7 = 12, printed as 0xC in the
  // problem.
  const struct {
    std::string input;
    const char* json;
  } rows[] = {
      {"ab",
       "{\"compressed_size\":2,\"header\":null,\"decoded_size\":0,\"ratio\":0.000,\"groups\":0,"
       "\"literals\":0,\"references\":0,\"end\":\"short\",\"cut_offset\":null,\"tail_bytes\":0,"
       "\"ok\":false,\"problem\":\"shorter than its 4-byte header\"}\n"},
      {Bytes({8, 0, 0, 0, 0xFF}) + "abcdefgh",
       "{\"compressed_size\":13,\"header\":8,\"decoded_size\":8,\"ratio\":0.615,\"groups\":1,"
       "\"literals\":8,\"references\":0,\"end\":\"clean\",\"cut_offset\":null,\"tail_bytes\":0,"
       "\"ok\":true,\"problem\":null}\n"},
      {Bytes({9, 0, 0, 0, 0x7F}) + "abcdefg" + Bytes({0xEE}),
       "{\"compressed_size\":13,\"header\":9,\"decoded_size\":7,\"ratio\":0.538,\"groups\":1,"
       "\"literals\":7,\"references\":0,\"end\":\"cut\",\"cut_offset\":12,\"tail_bytes\":0,"
       "\"ok\":false,\"problem\":\"decoded 7 bytes, header says 9; ends inside a group at input "
       "offset 0xC\"}\n"},
      {Bytes({1, 0, 0, 0, 'x'}),
       "{\"compressed_size\":5,\"header\":1,\"decoded_size\":0,\"ratio\":0.000,\"groups\":0,"
       "\"literals\":0,\"references\":0,\"end\":\"tail\",\"cut_offset\":null,\"tail_bytes\":1,"
       "\"ok\":false,\"problem\":\"decoded 0 bytes, header says 1\"}\n"},
  };
  for (const auto& row : rows) {
    std::string out;
    // A null name drops the "file" field altogether, so each line opens with compressed_size. The
    // call appends, hence a fresh out for each row.
    info::AppendListingJson(
        nullptr,
        SummarizeBytes(reinterpret_cast<const std::uint8_t*>(row.input.data()), row.input.size()),
        out);
    EXPECT_EQ(out, row.json);
  }
}

// A scan's preview names a format its bytes are known to start, else shows printable text as one
// field of one line, else its first bytes; evidence is in bits, rounded half up.
TEST(ScanTable, PreviewAndEvidence) {
  const struct {
    std::string bytes;
    std::string preview;
  } previews[] = {
      {"\x7F\x45LF\x02\x01", "ELF"},
      {"\x89PNG\r\n\x1A\nrest", "PNG"},
      {"PK\x03\x04", "ZIP"},
      {"\x1F\x8B\x08", "gzip"},
      {"plain words", "plain words"},
      {"a line\tand\n\"more\"", R"("a line\tand\n\"more\"")"},
      {"text then \x01", "bytes 74 65 78 74 20 74 68 65 6E 20 01"},
      {std::string(20, '\0'), "bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"", "bytes"},
  };
  for (const auto& row : previews) {
    EXPECT_EQ(info::PreviewText(reinterpret_cast<const std::uint8_t*>(row.bytes.data()),
                                row.bytes.size()),
              row.preview);
  }
  const struct {
    std::int64_t units;
    const char* text;
  } evidence[] = {{0, "0.00"},     {1, "0.02"},       {32, "0.50"},   {63, "0.98"},
                  {2560, "40.00"}, {37008, "578.25"}, {-385, "-6.02"}};
  for (const auto& row : evidence) EXPECT_EQ(info::EvidenceText(row.units), row.text);
}

}  // namespace
