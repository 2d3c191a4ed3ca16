#include "pack/IReadBack.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "format/LzssFormat.h"
#include "pack/IStreamSource.h"
#include "tool/ByteInput.h"
#include "tool/DecodeSteps.h"
#include "tool/IDecodeTrace.h"

namespace pack {
namespace {

constexpr std::size_t kTokensPerGroup = lzss::kTokensPerGroup;

// The decoded bytes, into the caller's buffer and, for the rest of the group that fills it, a
// carry of its own; bytes past the header's length are dropped.
class ReadBackOutput final {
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
class ReadBackTrace final {
 public:
  explicit ReadBackTrace(const IStreamSource& stream) : stream_(stream) {}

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
    if (stream_.Overran(span, size, length_)) overran_ = true;
  }

  const IStreamSource& stream_;
  std::uint64_t length_ = 0;
  bool overran_ = false;
};

}  // namespace

// The decoder's loop over the sink's stream, and what it decodes into.
struct IReadBack::State {
  explicit State(IPackSink& sink)
      : stream(sink), input(stream), writer(output), trace(stream), steps(input, writer, trace) {}

  IStreamSource stream;
  ByteInput input;
  ReadBackOutput output;
  decode_steps::WindowWriter<ReadBackOutput> writer;
  ReadBackTrace trace;
  decode_steps::DecodeSteps<ByteInput, decltype(writer), ReadBackTrace> steps;
};

IReadBack::IReadBack(IPackSink& sink) : state_(std::make_unique<State>(sink)) {
  const bool header = state_->steps.Header();
  state_->stream.ThrowIfFailed();
  if (!header || state_->stream.End() < lzss::kHeaderSize) IStreamSource::Broken();
  state_->output.Expect(state_->trace.Length());
}

IReadBack::~IReadBack() = default;

std::size_t IReadBack::Read(std::uint8_t* bytes, std::size_t length) {
  State& state = *state_;
  state.output.Into(bytes, length);
  while (state.output.Room() && !state.output.Complete()) {
    const bool more = state.steps.Group();
    state.stream.ThrowIfFailed();
    if (state.trace.Overran() || (!more && !state.output.Complete())) IStreamSource::Broken();
  }
  return state.output.Filled();
}

}  // namespace pack
