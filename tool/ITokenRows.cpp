#include "tool/ITokenRows.h"

#include "format/LzssFormat.h"
#include "stream/ByteOrder.h"

namespace {

// A row with everything but the kind and the input offset empty.
TokenRow RowOf(TraceKind kind, std::int64_t inOffset) {
  TokenRow row{};
  row.kind = kind;
  row.inOffset = inOffset;
  row.item.kind = kind;
  return row;
}

}  // namespace

void ITokenRows::Emit(TokenRow& row) {
  row.line = ++line_;
  nextInput_ = row.inOffset + row.inCount;
  sink_.Row(row);
}

void ITokenRows::Header(std::uint32_t value) {
  TokenRow row = RowOf(TraceKind::kHeader, 0);
  byte_order::StoreLittle(value, row.inBytes);
  row.inCount = lzss::kHeaderSize;
  row.item.value = value;
  Emit(row);
}

void ITokenRows::Group(std::int64_t inputOffset, std::uint8_t flags) {
  TokenRow row = RowOf(TraceKind::kFlags, inputOffset);
  row.inBytes[0] = flags;
  row.inCount = 1;
  row.outOffset = produced_;
  row.item.value = static_cast<std::uint32_t>(inputOffset & 0xFFFFFFFF);
  row.item.first = flags;
  Emit(row);
}

void ITokenRows::Literal(const TokenSpan& span, std::uint8_t ch) {
  TokenRow row = RowOf(TraceKind::kLiteral, span.inputOffset);
  row.inBytes[0] = ch;
  row.inCount = 1;
  row.outOffset = span.outputOffset;
  row.outLength = span.outputLength;
  row.item.first = ch;
  produced_ = span.outputOffset + span.outputLength;
  Emit(row);
}

void ITokenRows::Reference(const TokenSpan& span, std::uint8_t b1, std::uint8_t b2, int position) {
  TokenRow row = RowOf(TraceKind::kReference, span.inputOffset);
  row.inBytes[0] = b1;
  row.inBytes[1] = b2;
  row.inCount = 2;
  row.outOffset = span.outputOffset;
  row.outLength = span.outputLength;
  row.windowPos = position;
  // The cell at the write position was last written a window's length ago, the one before it by
  // the byte just produced: so the distance back runs from 1 to the window's size.
  const auto writePos =
      static_cast<int>((lzss::kWindowStart + span.outputOffset) & lzss::kWindowMask);
  const int distance = ((writePos - position - 1) & lzss::kWindowMask) + 1;
  row.source = span.outputOffset - distance;
  row.overlap = distance < span.outputLength;
  row.item.first = b1;
  row.item.second = b2;
  produced_ = span.outputOffset + span.outputLength;
  Emit(row);
}

void ITokenRows::Eof(std::int64_t inputOffset, std::int64_t outputOffset) {
  TokenRow row = RowOf(TraceKind::kEof, nextInput_);
  const std::int64_t read = inputOffset - nextInput_;
  if (read > 0) {
    const auto wanted = static_cast<std::size_t>(read < 4 ? read : 4);
    row.inCount = static_cast<std::uint8_t>(recall_.Recall(nextInput_, row.inBytes, wanted));
  }
  row.outOffset = outputOffset;
  produced_ = outputOffset;
  Emit(row);
  // A failed read may have moved past bytes it could not deliver whole.
  nextInput_ = inputOffset;
}
