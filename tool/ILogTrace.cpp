#include "tool/ILogTrace.h"

#include <cctype>

#include "log/Log.h"

void ILogTrace::Header(std::uint32_t value) { LogMessage("header = %08X", value); }

void ILogTrace::Group(std::int64_t inputOffset, std::uint8_t flags) {
  LogMessage("%08X: %02X", static_cast<unsigned>(inputOffset & 0xFFFFFFFF), flags);
  LogIndent();
}

void ILogTrace::Literal(const TokenSpan& /*span*/, std::uint8_t ch) {
  // isprint in the default locale: 0x20 to 0x7E.
  if (std::isprint(ch)) {
    LogMessage("%c (%02X)", ch, ch);
  } else {
    LogMessage("%02X", ch);
  }
}

void ILogTrace::Reference(const TokenSpan& span, std::uint8_t b1, std::uint8_t b2, int position) {
  LogMessage("%02X %02X (len = %02X, offset = %04X)", b1, b2, span.outputLength, position);
}

void ILogTrace::Eof(std::int64_t /*inputOffset*/, std::int64_t /*outputOffset*/) {
  LogMessage("### EOF");
}

void ILogTrace::GroupEnd() { LogOutdent(); }
