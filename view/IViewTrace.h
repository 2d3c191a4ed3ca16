#pragma once

#include <cstdarg>
#include <cstdint>

#include "tool/ILogTrace.h"
#include "view/ITokenTable.h"

// The decoder's trace for the view: each line ILogTrace writes, indentation included, goes into
// a token table instead of the log, as an item with the offsets of what the decoder reported.
class IViewTrace : public ILogTrace {
 public:
  // Fills table, which must outlive the trace.
  explicit IViewTrace(ITokenTable& table) : table_(table) {}

  // Records the header.
  void Header(std::uint32_t value) override;
  // Records a flag byte.
  void Group(std::int64_t inputOffset, std::uint8_t flags) override;
  // Records a literal.
  void Literal(const TokenSpan& span, std::uint8_t ch) override;
  // Records a reference with the distance of its copy.
  void Reference(const TokenSpan& span, std::uint8_t b1, std::uint8_t b2, int position) override;
  // Records a cut, with the bytes of the cut token that were read.
  void Eof(std::int64_t inputOffset, std::int64_t outputOffset) override;

 protected:
  // Adds the line, formatted as the log formats it, as an item like the pending one.
  void WriteLine(const char* format, va_list args) override QUORLEX_PRINTF(2, 0);
  // One tab more before later lines.
  void Indent() override;
  // One tab less before later lines, never below none.
  void Outdent() override;

 private:
  ITokenTable& table_;
  // The item the next line belongs to, offsets filled in, line not yet.
  TraceItem pending_{};
  // Where the next token starts in the input, and how much output is produced before it.
  std::int64_t nextInput_ = 0;
  std::int64_t outputSoFar_ = 0;
  int depth_ = 0;
};
