#include "info/InfoFormat.h"

#include <charconv>

#include "command/NameText.h"

namespace info {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// An int64_t takes at most 20 characters, a sign and 19 digits, so the conversion cannot run out
// of room and its error code needs no check. to_chars writes no NUL, hence the append up to
// result.ptr.
void AppendNumber(std::int64_t value, std::string& out) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// The field text padded with spaces to width, on the left (right-aligned) or the right.
void AppendPadded(const std::string& field, std::size_t width, bool right, std::string& out) {
  // A field wider than its column gets no padding and is never cut; without the test the unsigned
  // subtraction would wrap to a huge count.
  const std::size_t pad = field.size() < width ? width - field.size() : 0;
  if (right) out.append(pad, ' ');
  out += field;
  if (!right) out.append(pad, ' ');
}

// The columns of the listing table: width and alignment, the last (the file) unpadded.
struct Column {
  const char* title;
  std::size_t width;
  bool right;
};
constexpr Column kColumns[] = {
    {"offset", 12, true}, {"compressed", 10, true}, {"header", 10, true},  {"decoded", 10, true},
    {"ratio", 6, true},   {"groups", 8, true},      {"literals", 8, true}, {"references", 10, true},
    {"end", 12, false},   {"verdict", 7, false},    {"file", 0, false},
};

// Appends the fields as one table line, two spaces between columns; the first, the offset, only
// in a listing of streams at offsets.
void AppendTableLine(const std::string (&fields)[sizeof kColumns / sizeof kColumns[0]],
                     bool atOffset, std::string& out) {
  const std::size_t first = atOffset ? 0 : 1;
  for (std::size_t i = first; i < sizeof kColumns / sizeof kColumns[0]; ++i) {
    if (i != first) out += "  ";
    if (kColumns[i].width == 0) {
      out += fields[i];
    } else {
      AppendPadded(fields[i], kColumns[i].width, kColumns[i].right, out);
    }
  }
  // No spaces before the line end, even when the last fields are empty.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out += '\n';
}

std::string EndingText(const StreamSummary& summary) {
  switch (summary.ending) {
    case StreamEnding::kShortHeader:
      return "short header";
    case StreamEnding::kClean:
      return "clean";
    case StreamEnding::kCut: {
      std::string hex;
      auto rest = static_cast<std::uint64_t>(summary.cutOffset);
      // Takes the lowest four bits first and inserts at the front: 499 gives 3, then F, then 1, so
      // "1F3". Testing after the body lets offset 0 still yield one digit.
      do {
        hex.insert(hex.begin(), kHexDigits[rest & 0xF]);
        rest >>= 4;
      } while (rest != 0);
      return "cut at 0x" + hex;
    }
    case StreamEnding::kTail:
      break;
  }
  return std::to_string(summary.tailBytes) +
         (summary.tailBytes == 1 ? " tail byte" : " tail bytes");
}

}  // namespace

void AddToTotals(const StreamSummary& summary, ListingTotals& totals) {
  ++totals.files;
  if (!summary.Passes()) ++totals.failing;
  totals.compressedSize += summary.compressedSize;
  // anyHeader lets the total line tell declared sizes that add up to 0 from no header at all,
  // which shows as "-".
  if (summary.hasHeader) {
    totals.anyHeader = true;
    totals.declaredSize += summary.header;
  }
  totals.decodedSize += summary.decodedSize;
  totals.groups += summary.groups;
  totals.literals += summary.literals;
  totals.references += summary.references;
}

void AppendListingHeader(std::string& out, bool atOffset) {
  std::string fields[sizeof kColumns / sizeof kColumns[0]];
  for (std::size_t i = 0; i < sizeof kColumns / sizeof kColumns[0]; ++i) {
    fields[i] = kColumns[i].title;
  }
  AppendTableLine(fields, atOffset, out);
}

void AppendListingRow(const std::string& file, const StreamSummary& summary, std::string& out,
                      const std::uint64_t* offset) {
  const std::string fields[] = {
      offset != nullptr ? std::to_string(*offset) : "",
      std::to_string(summary.compressedSize),
      summary.hasHeader ? std::to_string(summary.header) : "-",
      std::to_string(summary.decodedSize),
      RatioText(summary.decodedSize, summary.compressedSize),
      std::to_string(summary.groups),
      std::to_string(summary.literals),
      std::to_string(summary.references),
      EndingText(summary),
      summary.Passes() ? "ok" : "bad",
      QuotedName(file),
  };
  AppendTableLine(fields, offset != nullptr, out);
}

void AppendListingTotal(const ListingTotals& totals, std::string& out, bool atOffset) {
  const std::string fields[] = {
      "",
      std::to_string(totals.compressedSize),
      totals.anyHeader ? std::to_string(totals.declaredSize) : "-",
      std::to_string(totals.decodedSize),
      RatioText(totals.decodedSize, totals.compressedSize),
      std::to_string(totals.groups),
      std::to_string(totals.literals),
      std::to_string(totals.references),
      "",
      totals.failing == 0 ? "ok" : std::to_string(totals.failing) + " bad",
      "(" + std::to_string(totals.files) + " files)",
  };
  AppendTableLine(fields, atOffset, out);
}

void AppendListingJson(const std::string* file, const StreamSummary& summary, std::string& out,
                       const std::uint64_t* offset) {
  out += '{';
  if (file != nullptr) {
    out += "\"file\":";
    AppendJsonString(*file, out);
    out += ',';
  }
  if (offset != nullptr) {
    out += "\"offset\":";
    out += std::to_string(*offset);
    out += ",\"in_length\":";
    AppendNumber(summary.compressedSize, out);
    out += ',';
  }
  out += "\"compressed_size\":";
  AppendNumber(summary.compressedSize, out);
  out += ",\"header\":";
  if (summary.hasHeader) {
    AppendNumber(summary.header, out);
  } else {
    out += "null";
  }
  out += ",\"decoded_size\":";
  AppendNumber(summary.decodedSize, out);
  out += ",\"ratio\":";
  const std::string ratio = RatioText(summary.decodedSize, summary.compressedSize);
  out += ratio == "-" ? "null" : ratio;
  out += ",\"groups\":";
  AppendNumber(summary.groups, out);
  out += ",\"literals\":";
  AppendNumber(summary.literals, out);
  out += ",\"references\":";
  AppendNumber(summary.references, out);
  out += R"(,"end":")";
  out += StreamEndingName(summary.ending);
  out += R"(","cut_offset":)";
  if (summary.ending == StreamEnding::kCut) {
    AppendNumber(summary.cutOffset, out);
  } else {
    out += "null";
  }
  out += ",\"tail_bytes\":";
  AppendNumber(summary.tailBytes, out);
  if (summary.Passes()) {
    out += R"(,"ok":true,"problem":null})";
  } else {
    out += R"(,"ok":false,"problem":)";
    AppendJsonString(StreamProblem(summary), out);
    out += '}';
  }
  out += '\n';
}

void AppendJsonString(const std::string& text, std::string& out) {
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const char ch = text[at];
    const auto byte = static_cast<unsigned char>(ch);
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(text, at, codePoint);
    if (length == 0) {
      // The lone surrogate that Python's surrogateescape decodes the byte to, so that
      // os.fsencode gives the path's bytes back.
      out += "\\uDC";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xF];
      ++at;
      continue;
    }
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xF];
    } else {
      out.append(text, at, length);
    }
    at += length;
  }
  out += '"';
}

}  // namespace info
