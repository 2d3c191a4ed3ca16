#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tool/IDecodeTrace.h"
#include "tool/TraceText.h"
#include "view/ITokenTable.h"

// What "debug.log" puts before a line for each level of depth, and after every line.
inline constexpr char kTraceTab = '\t';
inline constexpr std::string_view kTraceLineEnd = "\r\n";

// The decoder's trace for the view: each item goes to a sink with the offsets of what the decoder
// reported and its line as "debug.log" has it, the text TraceText gives it and the tabs of its
// depth, which the trace keeps as the log keeps its own.
class IViewTrace final : public IDecodeTrace {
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
  // Records a flag byte; its tokens come one tab deeper.
  void Group(std::int64_t inputOffset, std::uint8_t flags) override;
  // Records a literal.
  void Literal(const TokenSpan& span, std::uint8_t ch) override;
  // Records a reference with the distance of its copy.
  void Reference(const TokenSpan& span, std::uint8_t b1, std::uint8_t b2, int position) override;
  // Records a cut, with the bytes of the cut token that were read.
  void Eof(std::int64_t inputOffset, std::int64_t outputOffset) override;
  // One tab less before later lines, never below none.
  void GroupEnd() override;

 private:
  // Hands item on with the line of text at the current depth.
  void Emit(const TraceItem& item, const TraceLineItem& text);

  Sink& sink_;
  // Where the next token starts in the input, and how much output is produced before it.
  std::int64_t nextInput_ = 0;
  std::int64_t outputSoFar_ = 0;
  std::size_t depth_ = 0;
  // The latest line, whose room the next one reuses.
  std::string line_;
};
