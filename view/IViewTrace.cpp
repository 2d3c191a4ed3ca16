/*
 * Turns each decoder report into a TraceItem with its text line and passes both to the sink.
 * Reports must come in stream order: the handlers keep the running input and output offsets, which
 * Eof and Group need because their arguments lack them.
 */
#include "view/IViewTrace.h"

#include "format/LzssFormat.h"

void IViewTrace::Emit(const TraceItem& item, const TraceLineItem& text) {
  char buffer[kTraceTextCapacity];
  const std::size_t length = TraceText(text, buffer);
  // Overwrites the previous line, so a sink that keeps a line must copy it.
  line_.assign(depth_, kTraceTab);
  line_.append(buffer, length);
  sink_.Item(item, line_);
}

void IViewTrace::Header(std::uint32_t value) {
  sink_.Header(value);
  Emit({ItemKind::kHeader, 0, lzss::kHeaderSize, 0, 0, 0, 0}, {TraceKind::kHeader, value, 0, 0});
  nextInput_ = lzss::kHeaderSize;
}

void IViewTrace::Group(std::int64_t inputOffset, std::uint8_t flags) {
  // Emitted before depth_ rises, so the flag line is not indented with its own tokens.
  Emit({ItemKind::kGroup, inputOffset, 1, outputSoFar_, 0, 0, 0},
       {TraceKind::kFlags, static_cast<std::uint32_t>(inputOffset & 0xFFFFFFFF), flags, 0});
  ++depth_;
  nextInput_ = inputOffset + 1;
}

void IViewTrace::Literal(const TokenSpan& span, std::uint8_t ch) {
  Emit({ItemKind::kLiteral, span.inputOffset, 1, span.outputOffset, span.outputLength, 0, 0},
       {TraceKind::kLiteral, 0, ch, 0});
  nextInput_ = span.inputOffset + 1;
  outputSoFar_ = span.outputOffset + span.outputLength;
}

void IViewTrace::Reference(const TokenSpan& span, std::uint8_t b1, std::uint8_t b2, int position) {
  // The cell at the write position was last written kWindowSize bytes ago, the one before it by
  // the byte just produced: so distances run from 1 to kWindowSize.
  const auto writePos =
      static_cast<int>((lzss::kWindowStart + span.outputOffset) & lzss::kWindowMask);
  // With writePos 5 and position 4095 the distance is 6; with both equal, the mask gives 4095 and
  // the distance is 4096, not 0.
  const int distance = ((writePos - position - 1) & lzss::kWindowMask) + 1;
  Emit({ItemKind::kReference, span.inputOffset, 2, span.outputOffset, span.outputLength, distance,
        0},
       {TraceKind::kReference, 0, b1, b2});
  nextInput_ = span.inputOffset + 2;
  outputSoFar_ = span.outputOffset + span.outputLength;
}

void IViewTrace::Eof(std::int64_t inputOffset, std::int64_t outputOffset) {
  // A token begun at 10 with inputOffset 11 gives inputLength 1.
  Emit({ItemKind::kCut, nextInput_, static_cast<std::int32_t>(inputOffset - nextInput_),
        outputOffset, 0, 0, 0},
       {TraceKind::kEof, 0, 0, 0});
  nextInput_ = inputOffset;
}

void IViewTrace::GroupEnd() {
  // depth_ is unsigned: going below 0 would wrap and make Emit ask for a huge run of tabs.
  if (depth_ > 0) --depth_;
}
