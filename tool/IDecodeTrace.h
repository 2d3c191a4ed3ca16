#pragma once

#include <cstdint>

// Where a token of the compressed stream lies: in the input it is read from, and in the output
// it produces.
struct TokenSpan {
  std::int64_t inputOffset;   // input offset of the token's first byte
  std::int64_t outputOffset;  // output bytes produced before the token
  std::int32_t outputLength;  // bytes the token produces: 1 for a literal, 3 to 18 for a reference
};

// What the decoder reads, item by item, in stream order: a header, then groups, each of a flag
// byte, its tokens and its end. A token is reported once its bytes are read and before its
// output is written, so a write that then fails follows its token as an Eof.
class IDecodeTrace {
 public:
  IDecodeTrace() = default;
  IDecodeTrace(const IDecodeTrace&) = default;
  IDecodeTrace& operator=(const IDecodeTrace&) = default;
  virtual ~IDecodeTrace() = default;

  // The 4-byte header, read at input offset 0.
  virtual void Header(std::uint32_t value) = 0;

  // The flag byte read at inputOffset; its tokens follow until GroupEnd.
  virtual void Group(std::int64_t inputOffset, std::uint8_t flags) = 0;

  // A literal token: the byte ch, produced at span.outputOffset.
  virtual void Literal(const TokenSpan& span, std::uint8_t ch) = 0;

  // A reference token b1 b2: span.outputLength bytes copied from window position onwards.
  virtual void Reference(const TokenSpan& span, std::uint8_t b1, std::uint8_t b2, int position) = 0;

  // A read or write failed with the input at inputOffset and outputOffset bytes produced; the
  // rest of the group, if one is open, is dropped.
  virtual void Eof(std::int64_t inputOffset, std::int64_t outputOffset) = 0;

  // The end of the group of the last Group call, whether its tokens all came or not.
  virtual void GroupEnd() = 0;
};
