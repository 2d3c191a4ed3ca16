#pragma once

#include "tool/IDecodeTrace.h"
#include "tool/TraceText.h"

// The decoder's trace as "debug.log" holds it: one trace-level log line per item, with the text
// TraceText gives it, the tokens of a group and a cut inside it one level deeper in the log.
class ILogTrace final : public IDecodeTrace {
 public:
  // "header = %08X".
  void Header(std::uint32_t value) override;
  // "%08X: %02X" with the low 32 bits of the offset, then one level deeper.
  void Group(std::int64_t inputOffset, std::uint8_t flags) override;
  // "%c (%02X)" for a printable byte, "%02X" for any other.
  void Literal(const TokenSpan& span, std::uint8_t ch) override;
  // "%02X %02X (len = %02X, offset = %04X)".
  void Reference(const TokenSpan& span, std::uint8_t b1, std::uint8_t b2, int position) override;
  // "### EOF", at the depth of whatever it interrupts.
  void Eof(std::int64_t inputOffset, std::int64_t outputOffset) override;
  // Back out one level.
  void GroupEnd() override;
};
