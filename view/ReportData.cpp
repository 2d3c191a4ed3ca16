#include "view/ReportData.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace report_data {
namespace {

// An edit op is one byte: characters kept from the base (high nibble), then characters
// replaced (low nibble), which follow the op. 0x00 keeps the rest of the line from the base.
constexpr std::size_t kMaxRun = 15;

// Input and output bytes of an item of a code, as the page counts them; a cut's input bytes come
// from the item itself.
std::int32_t InputLengthOfCode(std::uint8_t code) {
  switch (code) {
    case kHeaderCode:
      return 4;
    case kCutCode:
      return -1;
    default:
      return code == kGroupCode || code == kLiteralCode ? 1 : 2;
  }
}

std::int32_t OutputLengthOfCode(std::uint8_t code) {
  if (code == kLiteralCode) return 1;
  return code >= 3 && code <= 18 ? code : 0;
}

void Check(bool condition, const char* what) {
  if (!condition) throw std::logic_error(what);
}

}  // namespace

std::uint8_t CodeOf(const TraceItem& item) {
  switch (item.kind) {
    case ItemKind::kHeader:
      return kHeaderCode;
    case ItemKind::kGroup:
      return kGroupCode;
    case ItemKind::kLiteral:
      return kLiteralCode;
    case ItemKind::kReference:
      return static_cast<std::uint8_t>(item.outputLength);
    case ItemKind::kCut:
      return kCutCode;
  }
  return 0;
}

std::uint64_t KeyOf(const TraceItem& item, const std::vector<std::uint8_t>& input) {
  if (item.inputLength > 4) return kNoKey;
  std::uint64_t bytes = 0;
  for (std::int32_t k = item.inputLength - 1; k >= 0; --k) {
    bytes = bytes * 256 + input[static_cast<std::size_t>(item.inputOffset + k)];
  }
  return (std::uint64_t{CodeOf(item)} << 40) |
         (static_cast<std::uint64_t>(item.inputLength) << 32) | bytes;
}

void AppendVarint(std::uint64_t value, std::vector<std::uint8_t>& bytes) {
  while (value >= 0x80) {
    bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  bytes.push_back(static_cast<std::uint8_t>(value));
}

std::uint64_t ReadVarint(const std::vector<std::uint8_t>& bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
    const std::uint8_t byte = bytes[at++];
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) break;
  }
  return value;
}

void AppendLineEdit(const std::string& base, const std::string& line,
                    std::vector<std::uint8_t>& edits) {
  const auto same = [&](std::size_t at) { return at < base.size() && base[at] == line[at]; };
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t kept = 0;
    while (pos + kept < line.size() && same(pos + kept)) ++kept;
    if (pos + kept == line.size()) {
      edits.push_back(0x00);
      return;
    }
    for (; kept > kMaxRun; kept -= kMaxRun, pos += kMaxRun) edits.push_back(kMaxRun << 4);
    pos += kept;
    std::size_t replaced = 0;
    while (replaced < kMaxRun && pos + replaced < line.size() && !same(pos + replaced)) {
      ++replaced;
    }
    edits.push_back(static_cast<std::uint8_t>(kept << 4 | replaced));
    for (std::size_t k = 0; k < replaced; ++k) {
      edits.push_back(static_cast<std::uint8_t>(line[pos + k]));
    }
    pos += replaced;
  }
}

std::string ApplyLineEdit(const std::string& base, std::size_t length,
                          const std::vector<std::uint8_t>& edits, std::size_t& at) {
  std::string line;
  while (line.size() < length && at < edits.size()) {
    const std::uint8_t op = edits[at++];
    if (op == 0x00) {
      line += base.substr(line.size(), length - line.size());
      break;
    }
    if ((op >> 4) != 0) line += base.substr(line.size(), op >> 4);
    for (int k = 0; k < (op & 0x0F) && at < edits.size(); ++k) {
      line += static_cast<char>(edits[at++]);
    }
  }
  return line;
}

Arrays Encode(const ITokenTable& table, const std::vector<std::uint8_t>& input) {
  Arrays arrays;
  arrays.codes.reserve(table.Items().size());
  // Both sides keep, per key and per code, the index of the latest line.
  std::unordered_map<std::uint64_t, std::uint32_t> latestOfKey;
  std::unordered_map<std::uint8_t, std::uint32_t> latestOfCode;
  static const std::string kEmpty;
  std::int64_t inputAt = 0;
  std::int64_t outputAt = 0;
  const std::vector<std::uint8_t>& output = table.Output();
  for (const TraceItem& item : table.Items()) {
    const std::uint8_t code = CodeOf(item);
    const std::int32_t inputLength = InputLengthOfCode(code);
    Check(item.inputOffset == inputAt && (inputLength < 0 || inputLength == item.inputLength),
          "an item's input offset is not where the items before it end");
    Check(item.outputOffset == outputAt && item.outputLength == OutputLengthOfCode(code),
          "an item's output offset is not where the items before it end");
    if (item.kind == ItemKind::kLiteral) {
      Check(output[static_cast<std::size_t>(item.outputOffset)] ==
                input[static_cast<std::size_t>(item.inputOffset)],
            "a literal's output byte is not its input byte");
    }
    if (item.kind == ItemKind::kReference) {
      arrays.distances.push_back(static_cast<std::uint8_t>(item.distance & 0xFF));
      arrays.distances.push_back(static_cast<std::uint8_t>(item.distance >> 8));
    }
    inputAt += item.inputLength;
    outputAt += item.outputLength;

    const std::uint64_t key = KeyOf(item, input);
    const auto ofKey = key == kNoKey ? latestOfKey.end() : latestOfKey.find(key);
    if (ofKey != latestOfKey.end() && ofKey->second == item.line) {
      arrays.codes.push_back(code);
      continue;
    }
    const std::string* base = &kEmpty;
    if (ofKey != latestOfKey.end()) {
      base = &table.Lines()[ofKey->second];
    } else if (const auto ofCode = latestOfCode.find(code); ofCode != latestOfCode.end()) {
      base = &table.Lines()[ofCode->second];
    }
    const std::string& line = table.LineOf(item);
    if (line.size() == base->size()) {
      arrays.codes.push_back(code | kLineFollows);
    } else {
      arrays.codes.push_back(code | kLineFollows | kLengthFollows);
      AppendVarint(line.size(), arrays.lineEdits);
    }
    AppendLineEdit(*base, line, arrays.lineEdits);
    if (key != kNoKey) latestOfKey[key] = item.line;
    latestOfCode[code] = item.line;
  }
  return arrays;
}

}  // namespace report_data
