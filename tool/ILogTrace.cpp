#include "tool/ILogTrace.h"

#include "log/Log.h"

namespace {

// Logs item's line at the log's depth. Inlined into each report, so that its kind is known where
// the text is made; the log passes a "%.*s" text on as it lies.
__attribute__((always_inline)) inline void LogItem(const TraceLineItem& item) {
  char text[kTraceTextCapacity];
  LogMessage("%.*s", static_cast<int>(TraceText(item, text)), text);
}

}  // namespace

void ILogTrace::Header(std::uint32_t value) { LogItem({TraceKind::kHeader, value, 0, 0}); }

void ILogTrace::Group(std::int64_t inputOffset, std::uint8_t flags) {
  LogItem({TraceKind::kFlags, static_cast<std::uint32_t>(inputOffset & 0xFFFFFFFF), flags, 0});
  LogIndent();
}

void ILogTrace::Literal(const TokenSpan& /*span*/, std::uint8_t ch) {
  LogItem({TraceKind::kLiteral, 0, ch, 0});
}

void ILogTrace::Reference(const TokenSpan& /*span*/, std::uint8_t b1, std::uint8_t b2,
                          int /*position*/) {
  LogItem({TraceKind::kReference, 0, b1, b2});
}

void ILogTrace::Eof(std::int64_t /*inputOffset*/, std::int64_t /*outputOffset*/) {
  LogItem({TraceKind::kEof, 0, 0, 0});
}

void ILogTrace::GroupEnd() { LogOutdent(); }
