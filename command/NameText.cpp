#include "command/NameText.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Whether a code point may stand in a line as it is.
bool Shown(char32_t codePoint) {
  if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) return false;
  return codePoint != '"' && codePoint != 0x2028 && codePoint != 0x2029;
}

// The C escape of a control that has a letter of its own, or 0.
char EscapeLetter(char32_t codePoint) {
  switch (codePoint) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\v':
      return 'v';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    default:
      return 0;
  }
}

void AppendHexByte(char byte, std::string& out) {
  const auto value = static_cast<unsigned char>(byte);
  out += "\\x";
  out += kHexDigits[value >> 4];
  out += kHexDigits[value & 0xF];
}

// Whether name is shown without quotes.
bool ShownAsItIs(const std::string& name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  for (std::size_t at = 0; at < name.size();) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(name, at, codePoint);
    if (length == 0 || !Shown(codePoint)) return false;
    at += length;
  }
  return true;
}

}  // namespace

std::size_t DecodeUtf8(const std::string& text, std::size_t at, char32_t& codePoint) {
  const auto byteAt = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byteAt(at);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  // The least code point of each length, below which the form is overlong.
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byteAt(at + i);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

std::string QuotedName(const std::string& name) {
  if (ShownAsItIs(name)) return name;
  std::string out = "\"";
  for (std::size_t at = 0; at < name.size();) {
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(name, at, codePoint);
    if (length == 0) {
      AppendHexByte(name[at], out);
      ++at;
      continue;
    }
    if (codePoint == '"' || codePoint == '\\') {
      out += '\\';
      out += name[at];
    } else if (const char letter = EscapeLetter(codePoint)) {
      out += '\\';
      out += letter;
    } else if (Shown(codePoint)) {
      out.append(name, at, length);
    } else {
      for (std::size_t i = 0; i < length; ++i) AppendHexByte(name[at + i], out);
    }
    at += length;
  }
  out += '"';
  return out;
}
