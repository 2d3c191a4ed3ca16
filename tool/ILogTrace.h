#pragma once

#include <cstdarg>

#include "log/Log.h"
#include "tool/IDecodeTrace.h"
#include "tool/TraceText.h"

// The decoder's trace as "debug.log" holds it: one trace-level log line per item, with the text
// TraceText gives it, the tokens of a group and a cut inside it indented by one level. A derived
// class that wants the lines elsewhere overrides where they go, not what they say: each line
// reaches WriteLine as the format "%.*s" with the length and the text.
class ILogTrace : public IDecodeTrace {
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

 protected:
  // Writes one line, formatted printf-style, at the current depth: to the log at trace level.
  virtual void WriteLine(const char* format, va_list args) QUORLEX_PRINTF(2, 0);
  // Makes later lines one level deeper: the log's depth.
  virtual void Indent();
  // Makes later lines one level shallower: the log's depth.
  virtual void Outdent();

 private:
  // Writes the line of item.
  void Item(const TraceLineItem& item);
  void Line(const char* format, ...) QUORLEX_PRINTF(2, 3);
};
