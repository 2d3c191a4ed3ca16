#include "pack/IReadBack.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "format/LzssFormat.h"
#include "stream/IException.h"
#include "tool/ByteInput.h"
#include "tool/DecodeSteps.h"
#include "tool/IChunkSource.h"
#include "tool/IDecodeTrace.h"

namespace pack {
namespace {

constexpr std::size_t kTokensPerGroup = lzss::kTokensPerGroup;
// An end not reached yet.
constexpr std::uint64_t kNotYet = ~std::uint64_t{0};

// A pass's stream as the decoder's input: its bytes, then a group's worth of zeros. A stream
// written to be read back may end in a group of fewer than eight tokens, or fewer than the 9
// bytes the decoder needs to start a group; the zeros let it read that group in full, and what
// they decode to lies past the header's length.
class SpoolSource : public IChunkSource {
 public:
  explicit SpoolSource(IPackSink& sink) : sink_(sink) {}

  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    if (end_ == kNotYet) {
      const std::size_t got = sink_.ReadAt(at_, bytes, length);
      at_ += got;
      if (got > 0) return got;
      end_ = at_;
    }
    const std::size_t zeros = std::min(length, kPadding - padded_);
    std::fill_n(bytes, zeros, std::uint8_t{0});
    padded_ += zeros;
    return zeros;
  }

  // Where the stream's own bytes end, kNotYet until they have all been read.
  std::uint64_t End() const { return end_; }

 private:
  static constexpr std::size_t kPadding = 1 + 2 * kTokensPerGroup;

  IPackSink& sink_;
  std::uint64_t at_ = 0;
  std::uint64_t end_ = kNotYet;
  std::size_t padded_ = 0;
};

// The decoded bytes, into the caller's buffer and, for the rest of the group that fills it, a
// carry of its own; bytes past the header's length are dropped.
class ReadBackOutput {
 public:
  void Write8(std::uint8_t byte) {
    if (left_ == 0) return;
    --left_;
    if (at_ != end_) {
      *at_++ = byte;
    } else {
      carry_[carried_++] = byte;
    }
  }

  // Decoded bytes are wanted up to this many, the stated length.
  void Expect(std::uint64_t length) { left_ = length; }

  // Starts filling length bytes at bytes, with the carry first.
  void Into(std::uint8_t* bytes, std::size_t length) {
    start_ = at_ = bytes;
    end_ = bytes + length;
    const std::size_t taken = std::min(length, carried_ - carryAt_);
    std::copy_n(carry_.begin() + static_cast<std::ptrdiff_t>(carryAt_), taken, at_);
    at_ += taken;
    carryAt_ += taken;
    if (carryAt_ == carried_) carryAt_ = carried_ = 0;
  }

  // Whether a group's bytes may go straight into the buffer: it has room and the carry is empty.
  bool Room() const { return at_ != end_; }

  // Bytes stored in the buffer since Into.
  std::size_t Filled() const { return static_cast<std::size_t>(at_ - start_); }

  // Whether every byte of the stated length has been produced.
  bool Complete() const { return left_ == 0; }

 private:
  std::uint8_t* start_ = nullptr;
  std::uint8_t* at_ = nullptr;
  std::uint8_t* end_ = nullptr;
  std::uint64_t left_ = 0;
  // The bytes of one group at most.
  std::array<std::uint8_t, kTokensPerGroup * lzss::kMaxMatch> carry_{};
  std::size_t carryAt_ = 0;
  std::size_t carried_ = 0;
};

// What the read-back needs of the decoder's reports: the stated length, and whether a token that
// produces a byte of it was read from past the stream's own end.
class ReadBackTrace {
 public:
  explicit ReadBackTrace(const SpoolSource& spool) : spool_(spool) {}

  void Header(std::uint32_t value) { length_ = value; }
  static void Group(std::int64_t /*inputOffset*/, std::uint8_t /*flags*/) {}
  void Literal(const TokenSpan& span, std::uint8_t /*ch*/) { Check(span, 1); }
  void Reference(const TokenSpan& span, std::uint8_t /*b1*/, std::uint8_t /*b2*/,
                 int /*position*/) {
    Check(span, 2);
  }
  static void Eof(std::int64_t /*inputOffset*/, std::int64_t /*outputOffset*/) {}
  static void GroupEnd() {}

  // The length the header states.
  std::uint64_t Length() const { return length_; }

  // Whether a byte within the stated length came from past the stream's end.
  bool Overran() const { return overran_; }

 private:
  void Check(const TokenSpan& span, std::uint64_t size) {
    if (static_cast<std::uint64_t>(span.outputOffset) < length_ &&
        static_cast<std::uint64_t>(span.inputOffset) + size > spool_.End()) {
      overran_ = true;
    }
  }

  const SpoolSource& spool_;
  std::uint64_t length_ = 0;
  bool overran_ = false;
};

[[noreturn]] void Broken() {
  throw IException(__FILE__, __LINE__, "a pass's own stream does not read back");
}

}  // namespace

// The decoder's loop over the sink's stream, and what it decodes into.
struct IReadBack::State {
  explicit State(IPackSink& sink)
      : spool(sink), input(spool), writer(output), trace(spool), steps(input, writer, trace) {}

  SpoolSource spool;
  ByteInput input;
  ReadBackOutput output;
  decode_steps::WindowWriter<ReadBackOutput> writer;
  ReadBackTrace trace;
  decode_steps::DecodeSteps<ByteInput, decltype(writer), ReadBackTrace> steps;
};

IReadBack::IReadBack(IPackSink& sink) : state_(std::make_unique<State>(sink)) {
  const bool header = state_->steps.Header();
  if (state_->input.Failed()) state_->input.RethrowFailure();
  if (!header || state_->spool.End() < lzss::kHeaderSize) Broken();
  state_->output.Expect(state_->trace.Length());
}

IReadBack::~IReadBack() = default;

std::size_t IReadBack::Read(std::uint8_t* bytes, std::size_t length) {
  State& state = *state_;
  state.output.Into(bytes, length);
  while (state.output.Room() && !state.output.Complete()) {
    const bool more = state.steps.Group();
    if (state.input.Failed()) state.input.RethrowFailure();
    if (state.trace.Overran() || (!more && !state.output.Complete())) Broken();
  }
  return state.output.Filled();
}

}  // namespace pack
