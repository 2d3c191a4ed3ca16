#include "view/Report.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "format/LzssFormat.h"
#include "stream/IException.h"
#include "tool/IStreamDiff.h"
#include "tool/StreamSummary.h"
#include "tool/TraceText.h"
#include "view/ReportData.h"
#include "view/ReportTemplate.h"

#ifndef QUORLEX_VERSION
#error "QUORLEX_VERSION must be defined by the build"
#endif

namespace {

// Length of the UTF-8 sequence that starts at text[at], or 0 if none does.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned minimum = 0;
  // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and
  // leads from 0xF5 up would pass U+10FFFF, so none of them starts one here.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    minimum = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which reads the continuation bytes without a bounds check of its
  // own.
  if (at + length > text.size()) return 0;
  // The mask keeps the lead's payload bits: for length 3 it is 0x0F, so E2 82 AC starts with 2,
  // then becomes 130 and finally 0x20AC.
  unsigned value = lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(k) & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  return length;
}

// The name of ending in the page's summary, which the page's script reads.
const char* EndName(StreamEnding ending) {
  switch (ending) {
    case StreamEnding::kShortHeader:
      return "short-header";
    case StreamEnding::kClean:
      return "clean";
    case StreamEnding::kCut:
      return "cut";
    case StreamEnding::kTail:
      break;
  }
  return "tail";
}

// A JSON object written member by member.
class Json final {
 public:
  Json& Number(const char* name, std::int64_t value) { return Raw(name, std::to_string(value)); }
  Json& Text(const char* name, const std::string& value) {
    return Raw(name, "\"" + JsonString(value) + "\"");
  }
  // The value must already be valid JSON, and name is written without escaping. An empty text_
  // means no member yet, so the first one opens the brace and later ones put a comma before
  // themselves.
  Json& Raw(const char* name, const std::string& value) {
    text_ += text_.empty() ? "{" : ",";
    text_ += "\"";
    text_ += name;
    text_ += "\":" + value;
    return *this;
  }
  std::string Close() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

// The shapes of the trace lines, from the one table of them, and the layout of "debug.log"
// around them: the page builds its formatter from these, so it has no texts of its own.
std::string TraceLines() {
  Json shapes;
  for (const TraceShape& shape : kTraceShapes) {
    std::string fields = "[";
    for (std::size_t k = 0; k < shape.fieldCount; ++k) {
      // The comma belongs to the opening quote of every field but the first, so no fields at all
      // still give a valid "[]".
      fields += (k == 0 ? "\"" : ",\"") + std::string(TraceFieldName(shape.fields[k])) + "\"";
    }
    Json row;
    row.Text("format", shape.format)
        .Raw("fields", fields + "]")
        .Number("depth", static_cast<std::int64_t>(shape.depth));
    shapes.Raw(shape.name, row.Close());
  }
  Json lines;
  lines.Raw("shapes", shapes.Close())
      .Raw("printable",
           "[" + std::to_string(kPrintableFirst) + "," + std::to_string(kPrintableLast) + "]")
      .Text("tab", std::string(1, kTraceTab))
      .Text("lineEnd", std::string(kTraceLineEnd));
  return lines.Close();
}

std::string Summary(const ReportStream& report) {
  const report_data::Digest& digest = report.digest;
  const StreamSummary& stream = digest.summary;
  Json end;
  end.Text("kind", EndName(stream.ending)).Number("tail", stream.tailBytes);
  if (stream.ending == StreamEnding::kCut) {
    // The page counts its lines from 0.
    end.Number("item", static_cast<std::int64_t>(digest.cut.line) - 1)
        .Number("input", digest.cut.inOffset)
        .Number("read", digest.cut.inCount)
        .Number("output", digest.cut.outOffset);
  }
  // The page decodes with the format's own constants.
  Json format;
  format.Number("headerSize", lzss::kHeaderSize)
      .Number("windowSize", lzss::kWindowSize)
      .Number("windowStart", lzss::kWindowStart)
      .Number("minMatch", lzss::kMinMatch)
      .Number("tokensPerGroup", lzss::kTokensPerGroup)
      .Number("minGroupRemain", lzss::kMinGroupRemain);
  Json input;
  // The input pane counts offsets from base, where a stream inside a larger file begins.
  input.Text("name", report.name)
      .Number("size", stream.compressedSize)
      .Number("base", static_cast<std::int64_t>(report.base))
      .Raw("endsAtHeader", report.endsAtHeader ? "true" : "false")
      .Number("beyond", report.beyond)
      .Raw("standardInput", report.standardInput ? "true" : "false");
  Json output;
  output.Number("size", stream.decodedSize).Number("fnv1a", digest.outputHash);
  Json trace;
  trace.Number("items", digest.items)
      .Number("bytes", digest.traceBytes)
      .Number("hash", digest.traceHash)
      .Number("hashBase", report_data::kTextHashBase);
  Json summary;
  summary.Text("version", QUORLEX_VERSION)
      .Raw("input", input.Close())
      .Raw("output", output.Close())
      .Raw("header", stream.hasHeader ? std::to_string(stream.header) : "null")
      .Number("groups", stream.groups)
      .Number("literals", stream.literals)
      .Number("references", stream.references)
      .Number("zeroReferences", digest.zeroReferences)
      .Raw("trace", trace.Close())
      .Raw("end", end.Close())
      .Raw("format", format.Close())
      .Raw("lines", TraceLines());
  return summary.Close();
}

void Put(IReportSink& sink, std::string_view text) { sink.Write(text.data(), text.size()); }

// Writes page up to marker and returns what follows it.
std::string_view Through(std::string_view page, std::string_view marker, IReportSink& sink) {
  const std::size_t at = page.find(marker);
  if (at == std::string_view::npos) {
    throw IException(__FILE__, __LINE__, "the report page lacks a marker");
  }
  Put(sink, page.substr(0, at));
  return page.substr(at + marker.size());
}

// The input as one data block of id, in base64 written a chunk at a time: chunks of a multiple
// of 3 bytes join into the base64 of the whole.
void InputBlock(const std::vector<std::uint8_t>& input, const char* id, IReportSink& sink) {
  constexpr std::size_t kChunk = std::size_t{3} * 16384;
  Put(sink, R"(<script type="text/plain" id=")");
  Put(sink, id);
  Put(sink, R"(">)");
  for (std::size_t at = 0; at < input.size(); at += kChunk) {
    Put(sink, Base64(input.data() + at, std::min(kChunk, input.size() - at)));
  }
  Put(sink, "</script>\n");
}

}  // namespace

std::string Base64(const std::uint8_t* bytes, std::size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Rounds up to whole groups of four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
  text.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // Three bytes make 24 bits, cut into four digits of 6: 4D 61 6E gives 19, 22, 5, 46, which is
    // "TWFu".
    const std::uint32_t group =
        std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    text += kDigits[group >> 18];
    text += kDigits[(group >> 12) & 63];
    text += kDigits[(group >> 6) & 63];
    text += kDigits[group & 63];
  }
  // One or two bytes are left, and the missing ones count as zero bits: a lone 4D gives 19 and 16,
  // then two pads, "TQ==".
  if (i < size) {
    const bool two = i + 1 < size;
    const std::uint32_t group =
        std::uint32_t{bytes[i]} << 16 | (two ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    text += kDigits[group >> 18];
    text += kDigits[(group >> 12) & 63];
    text += two ? kDigits[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

std::string JsonString(const std::string& text) {
  std::string out;
  // The loop header does not advance i, since a step may take one byte or a whole UTF-8 sequence.
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      const std::size_t length = Utf8Length(text, i);
      // Only the one byte is skipped, so whatever follows is examined afresh: E2 82 41 becomes two
      // replacements and then "A".
      if (length == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        out.append(text, i, length);
        i += length;
      }
      continue;
    }
    ++i;
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == '<' || byte == '>' || byte == '&' || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

namespace {

// A stream's summary and input, in the data blocks of ids summaryId and inputId.
void StreamBlocks(const ReportStream& stream, const char* summaryId, const char* inputId,
                  IReportSink& sink) {
  Put(sink, R"(<script type="application/json" id=")");
  Put(sink, summaryId);
  Put(sink, R"(">)");
  Put(sink, Summary(stream));
  Put(sink, "</script>\n");
  InputBlock(stream.input, inputId, sink);
}

// The page up to its data, the data that data writes, then the script and the rest.
template <typename Data>
void Page(IReportSink& sink, Data data) {
  std::string_view page = report_template::Html();
  page = Through(page, "<!--quorlex:style-->", sink);
  Put(sink, "<style>\n");
  Put(sink, report_template::Css());
  Put(sink, "</style>");
  page = Through(page, "<!--quorlex:data-->", sink);
  data();
  page = Through(page, "<!--quorlex:script-->", sink);
  Put(sink, "<script>\n");
  Put(sink, report_template::Script());
  Put(sink, "</script>");
  Put(sink, page);
}

// The differences of a and b as the page reads them: eight numbers each, in a JSON array, each
// number but the kind the change from the difference before, so that most are a digit or two:
// the kind, the output offset, a's first line and its number of lines less one, the same of b,
// the first changed byte less the output offset (-1 for none) and the changed bytes. Up to
// budget bytes of them; the rest are counted.
std::string Differences(const ReportStream& a, const ReportStream& b, std::size_t budget) {
  IStreamDiff diff(a.input.data(), a.input.size(), b.input.data(), b.input.size());
  std::string rows;
  std::int64_t shown = 0;
  std::int64_t total = 0;
  std::int64_t out = 0;
  std::int64_t aLine = 0;
  std::int64_t bLine = 0;
  while (const StreamDifference* d = diff.Next()) {
    ++total;
    if (rows.size() > budget) continue;
    ++shown;
    const auto aFirst = static_cast<std::int64_t>(d->a.firstLine);
    const auto bFirst = static_cast<std::int64_t>(d->b.firstLine);
    const std::int64_t numbers[8] = {
        static_cast<std::int64_t>(d->kind),
        d->outOffset - out,
        aFirst - aLine,
        aFirst == 0 ? 0 : static_cast<std::int64_t>(d->a.lastLine) - aFirst,
        bFirst - bLine,
        bFirst == 0 ? 0 : static_cast<std::int64_t>(d->b.lastLine) - bFirst,
        d->firstChanged < 0 ? -1 : d->firstChanged - d->outOffset,
        d->changedBytes,
    };
    for (const std::int64_t number : numbers) {
      rows += rows.empty() ? "" : ",";
      rows += std::to_string(number);
    }
    out = d->outOffset;
    aLine = aFirst;
    bLine = bFirst;
  }
  const DiffSummary& summary = diff.Summary();
  std::string counts = "[";
  for (std::size_t k = 0; k < 4; ++k) {
    counts += (k == 0 ? "" : ",") + std::to_string(summary.differences[k]);
  }
  Json json;
  json.Number("total", total)
      .Number("shown", shown)
      .Number("firstChanged", summary.firstChanged)
      .Number("changedBytes", summary.changedBytes)
      .Raw("kinds", counts + "]")
      .Number("aTokens", summary.aTokens)
      .Number("bTokens", summary.bTokens)
      .Raw("rows", "[" + rows + "]");
  return json.Close();
}

}  // namespace

void RenderReport(const ReportStream& stream, IReportSink& sink) {
  Page(sink, [&] { StreamBlocks(stream, "q-summary", "q-input", sink); });
}

void RenderDiffReport(const ReportStream& a, const ReportStream& b, IReportSink& sink) {
  // Room for the differences: twice the inputs, beside the 1.34 times that their base64 takes.
  const std::size_t budget = 2 * (a.input.size() + b.input.size()) + (std::size_t{64} << 10);
  const std::string differences = Differences(a, b, budget);
  Page(sink, [&] {
    StreamBlocks(a, "q-summary", "q-input", sink);
    StreamBlocks(b, "q-summary-b", "q-input-b", sink);
    Put(sink, R"(<script type="application/json" id="q-diff">)");
    Put(sink, differences);
    Put(sink, "</script>\n");
  });
}
