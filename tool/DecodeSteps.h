#pragma once

#include <cstdint>
#include <new>

#include "format/LzssFormat.h"
#include "tool/IDecodeTrace.h"

// The decode loop itself, one group at a time, over any input, producer and trace that have the
// operations it calls. The tool decodes through IDataStream and IDecodeTrace, whose every call is
// virtual; a caller with concrete classes of its own gets the same loop with those calls inline.
namespace decode_steps {

// Produces bytes into an output (anything with Write8) and the window they are copied from.
template <typename Output>
class WindowWriter final {
 public:
  // Writes to output, which outlives the writer.
  explicit WindowWriter(Output& output) : output_(output) {}

  // Produces the literal byte ch.
  void Literal(std::uint8_t ch) { Produce(ch); }

  // Produces length bytes copied from window position onwards, each read only after the one
  // before it is stored, so a copy that overlaps its own output repeats it.
  void Copy(int position, int length) {
    for (int i = 0; i < length; ++i) {
      Produce(bytes_[position]);
      position = (position + 1) & lzss::kWindowMask;
    }
  }

  // Bytes produced so far.
  std::int64_t Produced() const { return produced_; }

  // Whether a write to the output threw: the byte is then neither in the window nor counted.
  bool WriteFailed() const { return writeFailed_; }

 private:
  // Writes ch to the output, then keeps it in the window. writeFailed_ is set while the write is
  // under way, so one that throws leaves it set; the window stays as it was. No handler of its
  // own, so the byte loop keeps it inline.
  void Produce(std::uint8_t ch) {
    writeFailed_ = true;
    output_.Write8(ch);
    writeFailed_ = false;
    bytes_[writePos_] = ch;
    writePos_ = (writePos_ + 1) & lzss::kWindowMask;
    ++produced_;
  }

  Output& output_;
  std::uint8_t bytes_[lzss::kWindowSize] = {};
  int writePos_ = lzss::kWindowStart;
  std::int64_t produced_ = 0;
  bool writeFailed_ = false;
};

// Counts the bytes a decode produces without producing them: for callers that want the
// structure of a stream and its offsets, which do not depend on the bytes.
class ByteCounter final {
 public:
  void Literal(std::uint8_t /*ch*/) { ++produced_; }
  void Copy(int /*position*/, int length) { produced_ += length; }
  std::int64_t Produced() const { return produced_; }
  static bool WriteFailed() { return false; }

 private:
  std::int64_t produced_ = 0;
};

// The decode of one input: Header once, then Group until it returns false. Input has Read8,
// Read32, GetOffset and GetRemain as IDataStream has them; Producer is a WindowWriter or a
// ByteCounter; Trace has the calls of IDecodeTrace.
template <typename Input, typename Producer, typename Trace>
class DecodeSteps final {
 public:
  // Decodes from input with producer, reporting to trace; all three outlive the steps.
  DecodeSteps(Input& input, Producer& producer, Trace& trace)
      : input_(input), producer_(producer), trace_(trace) {}

  // Makes the stream end at the token that completes its header's length, as a stream inside a
  // larger file does, instead of at the end of the input: no group starts and no token is read
  // once that many bytes are produced. Called before Header.
  void EndAtHeaderLength() { endAtHeader_ = true; }

  // Whether the tokens have produced the header's length (or more) in a stream that ends there.
  bool ReachedHeaderLength() const { return producer_.Produced() >= limit_; }

  // Reads the 4-byte header and traces it; false, with nothing traced, when the input cannot
  // supply it. std::bad_alloc passes through.
  bool Header() {
    std::uint32_t header = 0;
    try {
      header = input_.Read32();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      return false;
    }
    if (endAtHeader_) limit_ = header;
    trace_.Header(header);
    return true;
  }

  // Decodes the next group while at least 9 input bytes remain; false when there was none, when
  // its flag byte could not be read, or when a write failed inside it: the decode is then over.
  // std::bad_alloc passes through, after the group it cut short has ended (GroupEnd).
  bool Group() {
    if (ReachedHeaderLength()) return false;
    if (input_.GetRemain() < lzss::kMinGroupRemain) return false;
    const std::int64_t groupPos = input_.GetOffset();
    std::uint8_t flags = 0;
    try {
      flags = input_.Read8();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      // Only a file that shrank or a failing device gets here: at least 9 bytes were left.
      trace_.Eof(input_.GetOffset(), producer_.Produced());
      return false;
    }
    trace_.Group(groupPos, flags);
    try {
      Tokens(flags);
    } catch (const std::bad_alloc&) {
      // Running out of memory is not the end of the input; the caller reports it, after the
      // group is closed, so the report is not taken for one of its tokens.
      trace_.GroupEnd();
      throw;
    } catch (...) {
      // The rest of the group is dropped; bytes already produced stay.
      trace_.Eof(input_.GetOffset(), producer_.Produced());
    }
    trace_.GroupEnd();
    // Going on would read the group's remaining tokens as new flag bytes.
    // cppcheck-suppress knownConditionTrueFalse ; a producer that writes may fail
    return !producer_.WriteFailed();
  }

 private:
  void Tokens(std::uint8_t flags) {
    for (int bit = 0; bit < lzss::kTokensPerGroup && !ReachedHeaderLength(); ++bit) {
      const std::int64_t tokenPos = input_.GetOffset();
      if ((flags >> bit) & 1) {
        const std::uint8_t ch = input_.Read8();
        trace_.Literal({tokenPos, producer_.Produced(), 1}, ch);
        producer_.Literal(ch);
      } else {
        const std::uint8_t b1 = input_.Read8();
        const std::uint8_t b2 = input_.Read8();
        const int position = lzss::ReferencePosition(b1, b2);
        const int length = lzss::ReferenceLength(b2);
        trace_.Reference({tokenPos, producer_.Produced(), length}, b1, b2, position);
        producer_.Copy(position, length);
      }
    }
  }

  Input& input_;
  Producer& producer_;
  Trace& trace_;
  bool endAtHeader_ = false;
  // Bytes after which the stream ends: past any count a 64-bit offset holds, unless it ends at
  // its header's length.
  std::int64_t limit_ = INT64_MAX;
};

}  // namespace decode_steps
