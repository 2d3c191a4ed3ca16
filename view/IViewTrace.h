#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "tool/ILogTrace.h"
#include "view/ITokenTable.h"

// The decoder's trace for the view: each line ILogTrace writes, indentation included, goes to a
// sink instead of the log, as an item with the offsets of what the decoder reported.
class IViewTrace : public ILogTrace {
 public:
  // Receives the items of one decode, in trace order.
  class Sink {
   public:
    Sink() = default;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    virtual ~Sink() = default;

    // The header's value, just before the header's item.
    virtual void Header(std::uint32_t value) = 0;
    // One item (its line index unset) and its line as "debug.log" has it, leading tabs
    // included, without the line end.
    virtual void Item(const TraceItem& item, const std::string& line) = 0;
  };

  // Feeds sink, which must outlive the trace.
  explicit IViewTrace(Sink& sink) : sink_(sink) {}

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
  // Hands the line, formatted as the log formats it, to the sink with the pending item.
  void WriteLine(const char* format, va_list args) override QUORLEX_PRINTF(2, 0);
  // One tab more before later lines.
  void Indent() override;
  // One tab less before later lines, never below none.
  void Outdent() override;

 private:
  Sink& sink_;
  // The item the next line belongs to, offsets filled in.
  TraceItem pending_{};
  // Where the next token starts in the input, and how much output is produced before it.
  std::int64_t nextInput_ = 0;
  std::int64_t outputSoFar_ = 0;
  int depth_ = 0;
  // The latest line formatted.
  std::string line_;
  // A token's line depends only on its bytes, so each is formatted once, the first time its
  // bytes come at the depth of a group's tokens: by literal byte, and by b1 * 256 + b2.
  std::array<std::string, 256> literalLines_;
  std::vector<std::string> referenceLines_;
};
