#include "tool/ITokenCursor.h"

#include "tool/ByteInput.h"
#include "tool/DecodeSteps.h"

namespace {

// The rows of one step of the decode: the header, or a group's flag byte, tokens and eof.
class StepRows final : public ITokenRowSink {
 public:
  // Has no bounds check: it relies on Clear before each step.
  void Row(const TokenRow& row) override { rows_[count_++] = row; }

  // The next row kept, or null.
  const TokenRow* Take() { return taken_ == count_ ? nullptr : &rows_[taken_++]; }

  // Forgets every row kept.
  void Clear() { taken_ = count_ = 0; }

 private:
  // A flag byte, eight tokens and an eof at most.
  TokenRow rows_[1 + lzss::kTokensPerGroup + 1] = {};
  std::size_t count_ = 0;
  std::size_t taken_ = 0;
};

}  // namespace

struct ITokenCursor::State {
  explicit State(IChunkSource& source) : input(source) {}
  State(const std::uint8_t* bytes, std::size_t size) : input(bytes, size) {}

  ByteInput input;
  decode_steps::ByteCounter counter;
  StepRows step;
  // Declared after step and input, which it refers to, as steps is after all it uses.
  ITokenRows rows{step, input};
  decode_steps::DecodeSteps<ByteInput, decode_steps::ByteCounter, ITokenRows> steps{input, counter,
                                                                                    rows};
  bool started = false;
  bool done = false;
};

ITokenCursor::ITokenCursor(const std::uint8_t* bytes, std::size_t size, End end)
    : state_(std::make_unique<State>(bytes, size)) {
  if (end == End::kHeaderLength) state_->steps.EndAtHeaderLength();
}

ITokenCursor::ITokenCursor(IChunkSource& source, End end)
    : state_(std::make_unique<State>(source)) {
  if (end == End::kHeaderLength) state_->steps.EndAtHeaderLength();
}

// Defined here because unique_ptr needs the complete State to delete it.
ITokenCursor::~ITokenCursor() = default;

const TokenRow* ITokenCursor::Next() {
  State& state = *state_;
  const TokenRow* row = nullptr;
  while ((row = state.step.Take()) == nullptr) {
    if (state.done) return nullptr;
    state.step.Clear();
    if (!state.started) {
      state.started = true;
      state.done = !state.steps.Header();
    } else {
      state.done = !state.steps.Group();
    }
    if (state.input.Failed()) {
      state.step.Clear();
      state.done = true;
      state.input.RethrowFailure();
    }
  }
  return row;
}

bool LogTextOf(const std::uint8_t* bytes, std::size_t size, std::string& text) {
  text.clear();
  ITokenCursor cursor(bytes, size);
  char line[kTraceTextCapacity];
  while (const TokenRow* row = cursor.Next()) {
    text.append(TraceDepth(row->kind), kTraceTab);
    text.append(line, TraceText(row->item, line));
    text += kTraceLineEnd;
  }
  return !text.empty();
}
