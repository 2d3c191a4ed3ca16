#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "format/LzssFormat.h"
#include "stream/ByteOrder.h"
#include "stream/IDataStream.h"
#include "tool/IChunkSource.h"
#include "tool/ITokenRows.h"

// The input of the decode loop (tool/DecodeSteps.h) for callers that hold bytes in memory or read
// them from an IChunkSource: the reads of IDataStream that the loop makes, inline and without a
// call per byte, over a bounded buffer. The loop asks how much remains only to see whether 9
// bytes do, so a source's length never needs to be known in advance: enough is read ahead.
class ByteInput final : public IInputRecall {
 public:
  // Reads size bytes in place, all there from the start.
  ByteInput(const std::uint8_t* bytes, std::size_t size)
      : begin_(bytes), at_(bytes), end_(bytes + size), atEnd_(true) {}

  // Reads from source, which outlives the input, through a buffer of its own.
  explicit ByteInput(IChunkSource& source) : source_(&source), buffer_(kBufferSize) {
    begin_ = at_ = end_ = buffer_.data();
  }

  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;
  ~ByteInput() override = default;

  // The next byte, or IDataStream::EOFException at the end.
  std::uint8_t Read8() {
    if (at_ == end_ && !Fill(1)) Throw();
    return *at_++;
  }

  // The next 4 bytes, least significant first, or IDataStream::EOFException when fewer remain.
  std::uint32_t Read32() {
    if (end_ - at_ < 4 && !Fill(4)) Throw();
    const auto value = byte_order::LoadLittle<std::uint32_t>(at_);
    at_ += 4;
    return value;
  }

  // Offset of the next byte.
  std::int64_t GetOffset() const { return base_ + (at_ - begin_); }

  // How many bytes remain, exactly while fewer than 9 do; otherwise at least 9.
  std::int64_t GetRemain() {
    if (end_ - at_ < lzss::kMinGroupRemain) Fill(lzss::kMinGroupRemain);
    return end_ - at_;
  }

  // Whether the source failed; it then counts as ended where it failed.
  bool Failed() const { return failure_ != nullptr; }

  // Throws again what the source threw when it failed, as it was: an IException, or the error of
  // the layer the source reads from, such as a file's IFileError with the system's reason.
  [[noreturn]] void RethrowFailure() const { std::rethrow_exception(failure_); }

  // Bytes that are in the buffer: the unread ones and the last few read.
  std::size_t Recall(std::int64_t offset, std::uint8_t* bytes, std::size_t count) const override {
    if (offset < base_ || offset > base_ + (end_ - begin_)) return 0;
    const auto start = static_cast<std::size_t>(offset - base_);
    const std::size_t taken = std::min(count, static_cast<std::size_t>(end_ - begin_) - start);
    if (taken != 0) std::memcpy(bytes, begin_ + start, taken);
    return taken;
  }

 private:
  // Bytes read from a source at a time.
  static constexpr std::size_t kBufferSize = std::size_t{128} << 10;
  // Bytes already read that stay in the buffer when it is refilled, for Recall.
  static constexpr std::ptrdiff_t kKept = 4;

  [[noreturn]] static void Throw() {
    throw IDataStream::EOFException(__FILE__, __LINE__, "ByteInput: hit eof");
  }

  // Reads until wanted bytes are unread or the source has ended; whether they are.
  bool Fill(std::ptrdiff_t wanted) {
    if (!atEnd_) {
      // The unread bytes and the last few read move to the front.
      std::uint8_t* const front = buffer_.data();
      const std::ptrdiff_t kept = std::min(kKept, at_ - begin_);
      const std::uint8_t* const from = at_ - kept;
      const auto moved = static_cast<std::size_t>(end_ - from);
      base_ += from - begin_;
      if (from != front && moved != 0) std::memmove(front, from, moved);
      begin_ = front;
      at_ = front + kept;
      end_ = front + moved;
      std::uint8_t* const limit = front + buffer_.size();
      while (end_ - at_ < wanted && !atEnd_) {
        try {
          const std::size_t got =
              source_->Read(front + (end_ - front), static_cast<std::size_t>(limit - end_));
          if (got == 0) atEnd_ = true;
          end_ += got;
        } catch (const std::bad_alloc&) {
          throw;
        } catch (...) {
          // Kept for the caller, once the decode has ended here: the decode loop takes any
          // failure of a read for the end of its input.
          failure_ = std::current_exception();
          atEnd_ = true;
        }
      }
    }
    return end_ - at_ >= wanted;
  }

  IChunkSource* source_ = nullptr;
  std::vector<std::uint8_t> buffer_;
  // The bytes at hand: begin_ is at input offset base_, at_ the next to read.
  const std::uint8_t* begin_ = nullptr;
  const std::uint8_t* at_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::int64_t base_ = 0;
  bool atEnd_ = false;
  std::exception_ptr failure_;
};
