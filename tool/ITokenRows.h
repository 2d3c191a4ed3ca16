#pragma once

#include <cstddef>
#include <cstdint>

#include "tool/IDecodeTrace.h"
#include "tool/TraceText.h"

// One item of the trace, a line of "debug.log", as a row of the token table: where the item lies
// in the input and in the output, and for a reference where its copy comes from.
struct TokenRow {
  // The item's 1-based line number in "debug.log".
  std::uint64_t line;
  // What the item is.
  TraceKind kind;
  // Input offset of the item's first byte: 0 for the header; for an eof, where the token that
  // could not be read whole begins.
  std::int64_t inOffset;
  // The item's raw input bytes, inCount of them: 4 for the header, 1 for a flag byte or a
  // literal, 2 for a reference; for an eof, those of the cut token that were read (0 or 1).
  std::uint8_t inBytes[4];
  std::uint8_t inCount;
  // The item writes output bytes [outOffset, outOffset + outLength): 1 for a literal, 3 to 18
  // for a reference; 0 bytes at the offset reached for a flag byte and an eof. Not set for the
  // header, which comes before any output.
  std::int64_t outOffset;
  std::int32_t outLength;
  // A reference's window position, 0 to 4095.
  std::int32_t windowPos;
  // A reference's first source byte as an output offset: outOffset minus the distance back to
  // the cell it reads, 1 to 4096. Negative when that cell was never written, so reads as zero.
  std::int64_t source;
  // A reference that reads bytes it writes itself (its distance is less than its length).
  bool overlap;
  // What the item's line says: TraceText(row.item, text) gives the line, without its tabs.
  TraceLineItem item;

  // Whether the item has output offsets: every item but the header.
  bool HasOutput() const { return kind != TraceKind::kHeader; }
};

// Takes the rows of a decode, one per item, in trace order.
class ITokenRowSink {
 public:
  ITokenRowSink() = default;
  ITokenRowSink(const ITokenRowSink&) = delete;
  ITokenRowSink& operator=(const ITokenRowSink&) = delete;
  virtual ~ITokenRowSink() = default;

  // The next row; it is valid only during the call.
  virtual void Row(const TokenRow& row) = 0;
};

// The input bytes a decode has read lately, for the row of a cut token, which the trace reports
// only by its offsets.
class IInputRecall {
 public:
  IInputRecall() = default;
  IInputRecall(const IInputRecall&) = delete;
  IInputRecall& operator=(const IInputRecall&) = delete;
  virtual ~IInputRecall() = default;

  // Stores up to count input bytes from offset on in bytes and returns how many it had; those
  // of the last token read are always there.
  virtual std::size_t Recall(std::int64_t offset, std::uint8_t* bytes, std::size_t count) const = 0;
};

// The decoder's trace as token rows: each report becomes the row of its item, passed to a sink
// at once, so a decode of any length holds one row at a time.
class ITokenRows final : public IDecodeTrace {
 public:
  // Passes rows to sink and takes the bytes of a cut token from recall; both outlive the trace.
  ITokenRows(ITokenRowSink& sink, const IInputRecall& recall) : sink_(sink), recall_(recall) {}

  // The header's row.
  void Header(std::uint32_t value) override;
  // A flag byte's row.
  void Group(std::int64_t inputOffset, std::uint8_t flags) override;
  // A literal's row.
  void Literal(const TokenSpan& span, std::uint8_t ch) override;
  // A reference's row, with its source and whether it overlaps its own output.
  void Reference(const TokenSpan& span, std::uint8_t b1, std::uint8_t b2, int position) override;
  // An eof's row, at the token it cuts, with that token's bytes that were read.
  void Eof(std::int64_t inputOffset, std::int64_t outputOffset) override;
  // Has no row.
  void GroupEnd() override {}

  // Rows passed on so far.
  std::uint64_t Rows() const { return line_; }

 private:
  // Passes row on as the next line, then moves nextInput_ past its bytes.
  void Emit(TokenRow& row);

  ITokenRowSink& sink_;
  const IInputRecall& recall_;
  std::uint64_t line_ = 0;
  // Where the next item starts in the input, and the output bytes produced before it.
  std::int64_t nextInput_ = 0;
  std::int64_t produced_ = 0;
};
