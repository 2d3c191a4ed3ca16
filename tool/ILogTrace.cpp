#include "tool/ILogTrace.h"

void ILogTrace::Header(std::uint32_t value) { Line("header = %08X", value); }

void ILogTrace::Group(std::int64_t inputOffset, std::uint8_t flags) {
  Line("%08X: %02X", static_cast<unsigned>(inputOffset & 0xFFFFFFFF), flags);
  Indent();
}

void ILogTrace::Literal(const TokenSpan& /*span*/, std::uint8_t ch) {
  // isprint in the C locale, which the tool never leaves: 0x20 to 0x7E, tested here rather than
  // through a library call for every literal.
  if (ch >= 0x20 && ch <= 0x7E) {
    Line("%c (%02X)", ch, ch);
  } else {
    Line("%02X", ch);
  }
}

void ILogTrace::Reference(const TokenSpan& span, std::uint8_t b1, std::uint8_t b2, int position) {
  Line("%02X %02X (len = %02X, offset = %04X)", b1, b2, span.outputLength, position);
}

void ILogTrace::Eof(std::int64_t /*inputOffset*/, std::int64_t /*outputOffset*/) {
  Line("### EOF");
}

void ILogTrace::GroupEnd() { Outdent(); }

void ILogTrace::WriteLine(const char* format, va_list args) {
  LogPrint(kLogLevelTrace, format, args);
}

void ILogTrace::Indent() { LogIndent(); }

void ILogTrace::Outdent() { LogOutdent(); }

void ILogTrace::Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(format, args);
  va_end(args);
}
