#include "tool/ILogTrace.h"

#include "tool/TraceText.h"

// Inlined into each report, so that its kind is known where the text is made.
__attribute__((always_inline)) inline void ILogTrace::Item(const TraceLineItem& item) {
  char text[kTraceTextCapacity];
  Line("%.*s", static_cast<int>(TraceText(item, text)), text);
}

void ILogTrace::Header(std::uint32_t value) { Item({TraceKind::kHeader, value, 0, 0}); }

void ILogTrace::Group(std::int64_t inputOffset, std::uint8_t flags) {
  Item({TraceKind::kFlags, static_cast<std::uint32_t>(inputOffset & 0xFFFFFFFF), flags, 0});
  Indent();
}

void ILogTrace::Literal(const TokenSpan& /*span*/, std::uint8_t ch) {
  Item({TraceKind::kLiteral, 0, ch, 0});
}

void ILogTrace::Reference(const TokenSpan& /*span*/, std::uint8_t b1, std::uint8_t b2,
                          int /*position*/) {
  Item({TraceKind::kReference, 0, b1, b2});
}

void ILogTrace::Eof(std::int64_t /*inputOffset*/, std::int64_t /*outputOffset*/) {
  Item({TraceKind::kEof, 0, 0, 0});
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
