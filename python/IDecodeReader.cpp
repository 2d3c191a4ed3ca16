#include "python/IDecodeReader.h"

#include <algorithm>
#include <cstring>

#include "format/LzssFormat.h"
#include "tool/ByteInput.h"
#include "tool/DecodeSteps.h"

namespace {

// The most bytes one group can produce: eight references of the longest length.
constexpr std::size_t kGroupOutput = std::size_t{lzss::kTokensPerGroup} * lzss::kMaxMatch;

// Writes each byte at a pointer that the reader moves before each group.
class PointerOutput final {
 public:
  void Write8(std::uint8_t value) { *at++ = value; }

  std::uint8_t* at = nullptr;
};

// Reports to no one; final, so that the decode loop's reports to it vanish.
class NoTrace final : public IDecodeTrace {
 public:
  void Header(std::uint32_t /*value*/) override {}
  void Group(std::int64_t /*inputOffset*/, std::uint8_t /*flags*/) override {}
  void Literal(const TokenSpan& /*span*/, std::uint8_t /*ch*/) override {}
  void Reference(const TokenSpan& /*span*/, std::uint8_t /*b1*/, std::uint8_t /*b2*/,
                 int /*position*/) override {}
  void Eof(std::int64_t /*inputOffset*/, std::int64_t /*outputOffset*/) override {}
  void GroupEnd() override {}
};

}  // namespace

struct IDecodeReader::State {
  explicit State(IModuleInput& source) : module(source), input(MakeByteInput(source)) {}

  IModuleInput& module;
  std::unique_ptr<ByteInput> input;
  PointerOutput output;
  decode_steps::WindowWriter<PointerOutput> writer{output};
  NoTrace trace;
  decode_steps::DecodeSteps<ByteInput, decode_steps::WindowWriter<PointerOutput>, NoTrace> steps{
      *input, writer, trace};
  // The bytes of the last group that did not fit the caller's buffer: [spillAt, spillEnd).
  std::uint8_t spill[kGroupOutput] = {};
  std::size_t spillAt = 0;
  std::size_t spillEnd = 0;
  bool started = false;
  bool done = false;
  bool shortHeader = false;
};

IDecodeReader::IDecodeReader(IModuleInput& input) : state_(std::make_unique<State>(input)) {
  if (input.EndsAtHeader()) state_->steps.EndAtHeaderLength();
}

IDecodeReader::~IDecodeReader() = default;

std::size_t IDecodeReader::Read(std::uint8_t* bytes, std::size_t capacity) {
  State& state = *state_;
  std::size_t count = std::min(capacity, state.spillEnd - state.spillAt);
  std::memcpy(bytes, state.spill + state.spillAt, count);
  state.spillAt += count;
  while (count < capacity && !state.done) {
    if (!state.started) {
      state.started = true;
      state.shortHeader = state.done = !state.steps.Header();
    } else if (capacity - count >= kGroupOutput) {
      state.output.at = bytes + count;
      state.done = !state.steps.Group();
      count = static_cast<std::size_t>(state.output.at - bytes);
    } else {
      // Too little room for a whole group: it goes to the spill, and what fits on to the caller.
      state.output.at = state.spill;
      state.done = !state.steps.Group();
      state.spillEnd = static_cast<std::size_t>(state.output.at - state.spill);
      state.spillAt = std::min(capacity - count, state.spillEnd);
      std::memcpy(bytes + count, state.spill, state.spillAt);
      count += state.spillAt;
    }
    if (state.module.Failed()) {
      state.done = true;
      state.spillAt = state.spillEnd = 0;
      return 0;
    }
  }
  return count;
}

bool IDecodeReader::ShortHeader() const { return state_->shortHeader && !state_->module.Failed(); }

std::int64_t IDecodeReader::Position() const {
  return state_->writer.Produced() - static_cast<std::int64_t>(state_->spillEnd - state_->spillAt);
}
