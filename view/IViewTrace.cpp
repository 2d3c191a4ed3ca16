#include "view/IViewTrace.h"

#include <cstdio>

#include "format/LzssFormat.h"

namespace {

// The depth of a group's tokens, at which their lines are kept for reuse.
constexpr int kTokenDepth = 1;

}  // namespace

void IViewTrace::Header(std::uint32_t value) {
  sink_.Header(value);
  pending_ = {ItemKind::kHeader, 0, lzss::kHeaderSize, 0, 0, 0, 0};
  ILogTrace::Header(value);
  nextInput_ = lzss::kHeaderSize;
}

void IViewTrace::Group(std::int64_t inputOffset, std::uint8_t flags) {
  pending_ = {ItemKind::kGroup, inputOffset, 1, outputSoFar_, 0, 0, 0};
  ILogTrace::Group(inputOffset, flags);
  nextInput_ = inputOffset + 1;
}

void IViewTrace::Literal(const TokenSpan& span, std::uint8_t ch) {
  pending_ = {ItemKind::kLiteral, span.inputOffset, 1, span.outputOffset, span.outputLength, 0, 0};
  std::string& known = literalLines_[ch];
  if (depth_ == kTokenDepth && !known.empty()) {
    sink_.Item(pending_, known);
  } else {
    ILogTrace::Literal(span, ch);
    if (depth_ == kTokenDepth) known = line_;
  }
  nextInput_ = span.inputOffset + 1;
  outputSoFar_ = span.outputOffset + span.outputLength;
}

void IViewTrace::Reference(const TokenSpan& span, std::uint8_t b1, std::uint8_t b2, int position) {
  // The cell at the write position was last written kWindowSize bytes ago, the one before it by
  // the byte just produced: so distances run from 1 to kWindowSize.
  const auto writePos =
      static_cast<int>((lzss::kWindowStart + span.outputOffset) & lzss::kWindowMask);
  const int distance = ((writePos - position - 1) & lzss::kWindowMask) + 1;
  pending_ = {ItemKind::kReference, span.inputOffset, 2, span.outputOffset,
              span.outputLength,    distance,         0};
  if (referenceLines_.empty()) referenceLines_.resize(std::size_t{1} << 16);
  std::string& known = referenceLines_[std::size_t{b1} << 8 | b2];
  if (depth_ == kTokenDepth && !known.empty()) {
    sink_.Item(pending_, known);
  } else {
    ILogTrace::Reference(span, b1, b2, position);
    if (depth_ == kTokenDepth) known = line_;
  }
  nextInput_ = span.inputOffset + 2;
  outputSoFar_ = span.outputOffset + span.outputLength;
}

void IViewTrace::Eof(std::int64_t inputOffset, std::int64_t outputOffset) {
  pending_ = {ItemKind::kCut,
              nextInput_,
              static_cast<std::int32_t>(inputOffset - nextInput_),
              outputOffset,
              0,
              0,
              0};
  ILogTrace::Eof(inputOffset, outputOffset);
  nextInput_ = inputOffset;
}

void IViewTrace::WriteLine(const char* format, va_list args) {
  // Formatted as the log formats its lines, so the text is the one "debug.log" gets.
  va_list retry;
  va_copy(retry, args);
  char buffer[256];
  const int needed = std::vsnprintf(buffer, sizeof buffer, format, args);
  line_.assign(static_cast<std::size_t>(depth_), '\t');
  if (needed >= static_cast<int>(sizeof buffer)) {
    std::string longText(static_cast<std::size_t>(needed), '\0');
    std::vsnprintf(longText.data(), longText.size() + 1, format, retry);
    line_ += longText;
  } else if (needed > 0) {
    line_.append(buffer, static_cast<std::size_t>(needed));
  }
  va_end(retry);
  sink_.Item(pending_, line_);
}

void IViewTrace::Indent() { ++depth_; }

void IViewTrace::Outdent() {
  if (depth_ > 0) --depth_;
}
