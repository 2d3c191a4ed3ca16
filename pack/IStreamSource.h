// A pass's stream as the decoder's input, so that the passes that read a stream back (the retry
// pass's input, IReadBack.h, and the fix-up pass, FixUpPass.h) read it through the decoder's own
// steps (tool/DecodeSteps.h) and no reader of the format of their own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>

#include "format/LzssFormat.h"
#include "pack/IPackSink.h"
#include "stream/IException.h"
#include "tool/IChunkSource.h"
#include "tool/IDecodeTrace.h"

namespace pack {

// A pass's stream in a sink: its header, its bytes from a stream offset on, then a group's worth
// of zeros; a read of the sink that fails ends the stream, and the failure is kept for the pass
// to throw. A stream written to be read back may end in a group of fewer than eight tokens, or
// fewer than the 9 bytes the decoder needs to start a group; the zeros let the decoder read that
// group in full, and what they decode to lies past the header's length. Offsets count the bytes
// this source gives, the header's included.
class IStreamSource final : public IChunkSource {
 public:
  // The stream in sink, which outlives the source, with its bytes from stream offset `from` on
  // (the first group's, or a later group's start).
  explicit IStreamSource(IPackSink& sink, std::uint64_t from = lzss::kHeaderSize)
      : sink_(sink), skip_(from - lzss::kHeaderSize) {}

  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    if (end_ == kNotYet) {
      // The header alone first when the bytes after it are skipped.
      const std::size_t wanted =
          at_ < lzss::kHeaderSize && skip_ != 0
              ? std::min(length, static_cast<std::size_t>(lzss::kHeaderSize - at_))
              : length;
      std::size_t got = 0;
      try {
        got = sink_.ReadAt(at_, bytes, wanted);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (...) {
        // The decoder's steps take any failure of their input for its end; the pass that reads
        // the stream throws this one instead, once the step is over.
        failure_ = std::current_exception();
      }
      at_ += got;
      given_ += got;
      if (at_ == lzss::kHeaderSize) at_ += skip_;
      if (got > 0) return got;
      end_ = given_;
    }
    const std::size_t zeros = std::min(length, kPadding - padded_);
    std::fill_n(bytes, zeros, std::uint8_t{0});
    padded_ += zeros;
    return zeros;
  }

  // Whether a token of `size` stream bytes at span, whose output lies within the first `length`
  // bytes, was read from past the stream's own end.
  bool Overran(const TokenSpan& span, std::uint64_t size, std::uint64_t length) const {
    return static_cast<std::uint64_t>(
        span.outputOffset)<length&& static_cast<std::uint64_t>(span.inputOffset) + size>
        end_;
  }

  // Throws what the sink threw when a read of it failed, which ended the stream there.
  void ThrowIfFailed() const {
    if (failure_) std::rethrow_exception(failure_);
  }

  // Where the stream's own bytes end, as offsets count here; far past them until all are read.
  std::uint64_t End() const { return end_; }

  // Throws the IException of a pass's stream that does not hold the bytes its header states.
  [[noreturn]] static void Broken() {
    throw IException(__FILE__, __LINE__, "a pass's own stream does not read back");
  }

 private:
  static constexpr std::size_t kPadding = 1 + 2 * lzss::kTokensPerGroup;
  // An end not reached yet.
  static constexpr std::uint64_t kNotYet = ~std::uint64_t{0};

  IPackSink& sink_;
  // Stream bytes after the header that are not given.
  std::uint64_t skip_;
  std::uint64_t at_ = 0;
  std::uint64_t given_ = 0;
  std::uint64_t end_ = kNotYet;
  std::size_t padded_ = 0;
  std::exception_ptr failure_;
};

}  // namespace pack
