/*
 * Packs generated inputs into sample files and works out, for a given input file, the token table,
 * the problem text and the JSON line to expect. The expected texts all start from DecodeModel: its
 * trace lines say how far input and output had got after each item, and the functions turn those
 * running ends into offsets, lengths and counts. The JSON line takes its verdict from
 * ExpectedProblem, so the two cannot disagree about a file. No state is kept between calls.
 */
#include "tests/info/InfoTestSupport.h"

#include <cstdint>
#include <cstdlib>

#include "pack/Packer.h"
#include "tests/support/Inputs.h"

namespace info_test {
namespace {

// The cast keeps bytes from 0x80 up positive where char is signed. The index is not checked, so
// callers make sure the byte exists.
std::uint8_t ByteAt(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

std::string HexPairs(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char ch : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[static_cast<std::uint8_t>(ch) >> 4];
    text += kDigits[static_cast<std::uint8_t>(ch) & 0xF];
  }
  return text;
}

// The header's value, which the caller knows is there.
std::uint32_t HeaderOf(const std::string& input) {
  // Lowest byte first: 10 00 00 00 gives 16. Each byte is widened before its shift so that a high
  // top byte cannot reach an int's sign bit.
  return ByteAt(input, 0) | std::uint32_t{ByteAt(input, 1)} << 8 |
         std::uint32_t{ByteAt(input, 2)} << 16 | std::uint32_t{ByteAt(input, 3)} << 24;
}

// Where the model says the input was cut: where the item before the eof ended.
std::size_t CutOffset(const testing_support::Decoded& model) {
  // Call only for a cut model; with fewer than two lines the unsigned index would wrap.
  return model.lines[model.lines.size() - 2].inputEnd;
}

std::string Hex(std::size_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  // Digits come out lowest first, hence the insertion at the front. Testing at the end lets zero
  // yield "0" instead of nothing.
  do {
    digits.insert(digits.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return digits;
}

}  // namespace

std::vector<NamedFile> SweepFiles() {
  std::vector<NamedFile> files;
  testing_support::Rng rng(0x1F0);
  const struct {
    const char* name;
    testing_support::InputKind kind;
  } kinds[] = {{"text", testing_support::InputKind::kText},
               {"binary", testing_support::InputKind::kBinary},
               {"runs", testing_support::InputKind::kRuns},
               {"random", testing_support::InputKind::kRandom}};
  for (const auto& kind : kinds) {
    for (const std::size_t size : {75u, 5000u}) {
      const std::string input = testing_support::MakeInput(kind.kind, size, rng);
      const pack::PackResult packed =
          pack::Pack(std::vector<std::uint8_t>(input.begin(), input.end()));
      const std::string bytes(packed.bytes.begin(), packed.bytes.end());
      const std::string name = std::string(kind.name) + "-" + std::to_string(size);
      files.push_back({name, bytes});
      files.push_back({name + "-cut", bytes.substr(0, bytes.size() - 3)});
      // Five extra bytes are fewer than the nine a group needs, so on their own they cannot start
      // one.
      files.push_back({name + "-tailed", bytes + "\x01\x02\x03\x04\x05"});
    }
  }
  return files;
}

std::string ExpectedTokenTable(const std::string& input) {
  const testing_support::Decoded model = testing_support::DecodeModel(input);
  std::string table =
      "line\tin_offset\tin_bytes\tkind\tout_offset\tout_length\twindow_pos\tsource\toverlap\t"
      "text\n";
  std::size_t inputAt = 0;
  std::size_t outputAt = 0;
  for (std::size_t i = 0; i < model.lines.size(); ++i) {
    const testing_support::TraceLine& line = model.lines[i];
    // The table is tab-separated, so the trace's indentation must go or it would add columns.
    const std::string text = line.text.substr(line.text.find_first_not_of('\t'));
    std::string row = std::to_string(i + 1) + '\t' + std::to_string(inputAt) + '\t' +
                      HexPairs(input.substr(inputAt, line.inputEnd - inputAt)) + '\t' +
                      testing_support::KindName(line.kind) + '\t';
    if (line.kind == testing_support::LineKind::kHeader) {
      row += '\t';
    } else {
      row += std::to_string(outputAt) + '\t' + std::to_string(line.outputEnd - outputAt);
    }
    row += '\t';
    if (line.kind == testing_support::LineKind::kReference) {
      // A reference's text ends like "offset = 0FEE)", so the four characters before the bracket
      // are the window position, here 4078.
      const auto position = static_cast<std::int64_t>(
          std::strtol(text.substr(text.size() - 5, 4).c_str(), nullptr, 16));
      // The latest output byte before this one that went to that cell: the one the copy reads.
      const auto out = static_cast<std::int64_t>(outputAt);
      // Output byte n lands in cell (4078 + n) % 4096, so walking back finds the latest writer.
      // With out 3 and position 4078, source goes 2, 1, 0 and stops. A negative result means the
      // cell was never written. Adding 4096 corrects negative remainders: with out 0, position
      // 4078 is met at -4096. The position must be below 4096 or nothing matches.
      std::int64_t source = out - 1;
      while (((4078 + source) % 4096 + 4096) % 4096 != position) --source;
      // Overlap is 1 when the copy runs into its own output: source 0, length 18 and out 3 give 18
      // > 3.
      row += std::to_string(position) + '\t' + (source < 0 ? "zeros" : std::to_string(source)) +
             '\t' + (source + static_cast<std::int64_t>(line.referenceLength) > out ? "1" : "0") +
             '\t';
    } else {
      row += "\t\t\t";
    }
    table += row + text + '\n';
    inputAt = line.inputEnd;
    outputAt = line.outputEnd;
  }
  return table;
}

std::string ExpectedProblem(const std::string& input) {
  const testing_support::Decoded model = testing_support::DecodeModel(input);
  // This check must come first, because HeaderOf reads four bytes unconditionally.
  if (model.shortHeader) return "shorter than its 4-byte header";
  const std::uint32_t header = HeaderOf(input);
  // Matching sizes count as no problem even when the input was cut.
  if (model.output.size() == header) return "";
  std::string problem = "decoded " + std::to_string(model.output.size()) +
                        (model.output.size() == 1 ? " byte" : " bytes") + ", header says " +
                        std::to_string(header);
  if (model.cut) problem += "; ends inside a group at input offset 0x" + Hex(CutOffset(model));
  return problem;
}

std::string ExpectedListingJson(const std::string& file, const std::string& input) {
  const testing_support::Decoded model = testing_support::DecodeModel(input);
  std::size_t counts[3] = {0, 0, 0};
  for (const testing_support::TraceLine& line : model.lines) {
    if (line.kind == testing_support::LineKind::kGroup) ++counts[0];
    if (line.kind == testing_support::LineKind::kLiteral) ++counts[1];
    if (line.kind == testing_support::LineKind::kReference) ++counts[2];
  }
  // Thousandths of decoded over compressed, rounded half up.
  std::string ratio = "null";
  if (!input.empty()) {
    // Doubling both sides keeps the rounding in integers: 1 byte from 16 gives 2016 / 32 = 63,
    // padded below to "0.063".
    const std::size_t thousandths =
        (model.output.size() * 2000 + input.size()) / (2 * input.size());
    const std::string fraction = std::to_string(thousandths % 1000);
    ratio =
        std::to_string(thousandths / 1000) + "." + std::string(3 - fraction.size(), '0') + fraction;
  }
  // A short or cut file reports no tail, whatever its inputEnd says.
  const std::size_t tail = model.shortHeader || model.cut ? 0 : input.size() - model.inputEnd;
  const char* end = model.shortHeader ? "short" : model.cut ? "cut" : tail > 0 ? "tail" : "clean";
  const std::string problem = ExpectedProblem(input);
  // The file name goes in unescaped, so it must hold no quotes, backslashes or control characters.
  return R"({"file":")" + file + R"(","compressed_size":)" + std::to_string(input.size()) +
         ",\"header\":" + (model.shortHeader ? "null" : std::to_string(HeaderOf(input))) +
         ",\"decoded_size\":" + std::to_string(model.output.size()) + ",\"ratio\":" + ratio +
         ",\"groups\":" + std::to_string(counts[0]) + ",\"literals\":" + std::to_string(counts[1]) +
         ",\"references\":" + std::to_string(counts[2]) + R"(,"end":")" + end +
         R"(","cut_offset":)" + (model.cut ? std::to_string(CutOffset(model)) : "null") +
         ",\"tail_bytes\":" + std::to_string(tail) +
         ",\"ok\":" + (problem.empty() ? "true" : "false") +
         ",\"problem\":" + (problem.empty() ? "null" : "\"" + problem + "\"") + "}\n";
}

}  // namespace info_test
