#include "view/Report.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>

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
  if (at + length > text.size()) return 0;
  unsigned value = lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(k) & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  return length;
}

const char* EndName(StreamEnd end) {
  switch (end) {
    case StreamEnd::kShortHeader:
      return "short-header";
    case StreamEnd::kClean:
      return "clean";
    case StreamEnd::kCut:
      return "cut";
    case StreamEnd::kTail:
      return "tail";
  }
  return "";
}

// A JSON object written member by member.
class Json {
 public:
  Json& Number(const char* name, std::int64_t value) { return Raw(name, std::to_string(value)); }
  Json& Text(const char* name, const std::string& value) {
    return Raw(name, "\"" + JsonString(value) + "\"");
  }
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

std::string Summary(const ITokenTable& table, const std::string& inputName) {
  Json end;
  end.Text("kind", EndName(table.End())).Number("tail", table.TailBytes());
  std::int32_t cutRead = 0;
  const auto& items = table.Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind != ItemKind::kCut) continue;
    cutRead = items[i].inputLength;
    end.Number("item", static_cast<std::int64_t>(i))
        .Number("input", items[i].inputOffset + items[i].inputLength)
        .Number("output", items[i].outputOffset)
        .Number("read", cutRead);
  }

  // What the page needs to know of each code: its kind and its input and output bytes.
  std::string codes = "[";
  const auto code = [&codes](int value, const char* kind, int in, int out) {
    if (codes.size() > 1) codes += ",";
    codes += R"({"code":)" + std::to_string(value) + R"(,"kind":")" + kind + R"(","in":)" +
             std::to_string(in) + R"(,"out":)" + std::to_string(out) + "}";
  };
  code(report_data::kHeaderCode, "header", 4, 0);
  code(report_data::kGroupCode, "group", 1, 0);
  code(report_data::kLiteralCode, "literal", 1, 1);
  for (int length = 3; length <= 18; ++length) code(length, "reference", 2, length);
  code(report_data::kCutCode, "cut", cutRead, 0);
  codes += "]";

  Json input;
  input.Text("name", inputName).Number("size", table.InputSize());
  Json output;
  output.Number("size", static_cast<std::int64_t>(table.Output().size()))
      .Number("fnv1a", Fnv1a(table.Output()));
  Json summary;
  summary.Text("version", QUORLEX_VERSION)
      .Raw("input", input.Close())
      .Raw("output", output.Close())
      .Raw("header",
           table.End() == StreamEnd::kShortHeader ? "null" : std::to_string(table.Header()))
      .Number("groups", table.Groups())
      .Number("literals", table.Literals())
      .Number("references", table.References())
      .Number("items", static_cast<std::int64_t>(items.size()))
      .Raw("end", end.Close())
      .Raw("codes", codes);
  return summary.Close();
}

// Replaces the one marker in page with text.
void Fill(std::string& page, std::string_view marker, const std::string& text) {
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) throw std::logic_error("the report page lacks a marker");
  page.replace(at, marker.size(), text);
}

std::string DataBlock(const char* id, const std::string& body) {
  return std::string(R"(<script type="text/plain" id=")") + id + R"(">)" + body + "</script>\n";
}

}  // namespace

std::string Base64(const std::vector<std::uint8_t>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    text += kDigits[group >> 18];
    text += kDigits[(group >> 12) & 63];
    text += kDigits[(group >> 6) & 63];
    text += kDigits[group & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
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
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      const std::size_t length = Utf8Length(text, i);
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

std::uint32_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t hash = 2166136261u;
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
  return hash;
}

std::string RenderReport(const ITokenTable& table, const std::vector<std::uint8_t>& input,
                         const std::string& inputName) {
  const report_data::Arrays arrays = report_data::Encode(table, input);
  std::string data = DataBlock("q-summary", Summary(table, inputName));
  data += DataBlock("q-input", Base64(input));
  data += DataBlock("q-codes", Base64(arrays.codes));
  data += DataBlock("q-distances", Base64(arrays.distances));
  data += DataBlock("q-lines", Base64(arrays.lineEdits));

  std::string page(report_template::Html());
  Fill(page, "<!--quorlex:style-->",
       "<style>\n" + std::string(report_template::Css()) + "</style>");
  Fill(page, "<!--quorlex:data-->", data);
  Fill(page, "<!--quorlex:script-->",
       "<script>\n" + std::string(report_template::Script()) + "</script>");
  return page;
}
