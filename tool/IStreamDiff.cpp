#include "tool/IStreamDiff.h"

#include <cstring>
#include <utility>

#include "format/LzssFormat.h"
#include "tool/ByteInput.h"
#include "tool/DecodeSteps.h"
#include "tool/ITokenRows.h"

namespace {

// Output bytes each stream keeps: a group's output (8 tokens of 18 bytes) ahead of what the
// comparison has reached, and a token more that the other stream may lag behind, fit many times.
constexpr std::int64_t kKeptBytes = 1024;

// A stream's last kKeptBytes output bytes, by output offset.
class KeptOutput final {
 public:
  void Write8(std::uint8_t value) { bytes_[produced_++ % kKeptBytes] = value; }
  std::uint8_t At(std::int64_t offset) const { return bytes_[offset % kKeptBytes]; }

 private:
  std::uint8_t bytes_[kKeptBytes] = {};
  std::int64_t produced_ = 0;
};

// The rows of one step of a decode: the header, or a group's flag byte, tokens and eof.
class StepRows final : public ITokenRowSink {
 public:
  void Row(const TokenRow& row) override { rows_[count_++] = row; }
  const TokenRow* Take() { return taken_ == count_ ? nullptr : &rows_[taken_++]; }
  void Clear() { taken_ = count_ = 0; }

 private:
  TokenRow rows_[1 + lzss::kTokensPerGroup + 1] = {};
  std::size_t count_ = 0;
  std::size_t taken_ = 0;
};

// A token as the comparison sees it: its row, and its place in its group.
struct Token {
  TokenRow row;
  std::int32_t slot;

  std::int64_t End() const { return row.outOffset + row.outLength; }
};

// Whether two tokens write the same bytes the same way at the same output offset: the same kind
// and the same input bytes, which for a reference at the same offset is the same distance.
bool SameToken(const Token& a, const Token& b) {
  return a.row.outOffset == b.row.outOffset && a.row.kind == b.row.kind &&
         a.row.inCount == b.row.inCount &&
         std::memcmp(a.row.inBytes, b.row.inBytes, a.row.inCount) == 0;
}

// One stream decoded token by token, a group at a time, with its figures counted on the way.
class Side final {
 public:
  Side(const std::uint8_t* bytes, std::size_t size) : input_(bytes, size) {}
  explicit Side(IChunkSource& source) : input_(source) {}
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;
  ~Side() = default;

  // The next token, or null after the last; the header's, flag bytes' and eof's rows on the way
  // are counted. Throws the source's IException.
  const Token* Peek() {
    while (!has_) {
      const TokenRow* row = rows_.Take();
      if (row == nullptr) {
        if (!Step()) return nullptr;
        continue;
      }
      Note(*row);
      if (row->kind == TraceKind::kLiteral || row->kind == TraceKind::kReference) {
        next_ = {*row, slot_++};
        has_ = true;
      }
    }
    return &next_;
  }

  // Moves past the token Peek gave.
  void Take() {
    has_ = false;
    consumed_ = next_.End();
  }

  // Output bytes up to the end of the tokens taken.
  std::int64_t Consumed() const { return consumed_; }
  // An output byte of the last kKeptBytes produced.
  std::uint8_t ByteAt(std::int64_t offset) const { return out_.At(offset); }
  // The figures; whole after Peek returned null.
  const StreamSummary& Summary() const { return summary_; }
  // The row of a cut stream's "### EOF", if it has one.
  const TokenRow& Eof() const { return eof_; }

 private:
  // Decodes the next step; false at the end.
  bool Step() {
    if (done_) return false;
    rows_.Clear();
    if (!started_) {
      started_ = true;
      done_ = !steps_.Header();
    } else {
      done_ = !steps_.Group();
    }
    if (input_.Failed()) input_.RethrowFailure();
    if (done_) Finish();
    return true;
  }

  void Note(const TokenRow& row) {
    switch (row.kind) {
      case TraceKind::kHeader:
        summary_.hasHeader = true;
        summary_.header = row.item.value;
        summary_.ending = StreamEnding::kClean;
        break;
      case TraceKind::kFlags:
        ++summary_.groups;
        slot_ = 0;
        break;
      case TraceKind::kLiteral:
        ++summary_.literals;
        break;
      case TraceKind::kReference:
        ++summary_.references;
        break;
      case TraceKind::kEof:
        summary_.ending = StreamEnding::kCut;
        summary_.cutOffset = row.inOffset;
        eof_ = row;
        break;
    }
  }

  // The figures that only the end tells, as the listing works them out.
  void Finish() {
    summary_.decodedSize = writer_.Produced();
    const std::int64_t unread = input_.GetRemain();
    summary_.compressedSize = input_.GetOffset() + unread;
    if (summary_.ending == StreamEnding::kClean && unread > 0) {
      summary_.ending = StreamEnding::kTail;
      summary_.tailBytes = unread;
    }
  }

  ByteInput input_;
  KeptOutput out_;
  decode_steps::WindowWriter<KeptOutput> writer_{out_};
  StepRows rows_;
  ITokenRows trace_{rows_, input_};
  decode_steps::DecodeSteps<ByteInput, decltype(writer_), ITokenRows> steps_{input_, writer_,
                                                                             trace_};
  bool started_ = false;
  bool done_ = false;
  StreamSummary summary_;
  TokenRow eof_ = {};
  Token next_ = {};
  bool has_ = false;
  std::int32_t slot_ = 0;
  std::int64_t consumed_ = 0;
};

// Adds token to a side of a difference.
void Add(DiffSide& side, const Token& token) {
  if (side.tokens == 0) {
    side.firstLine = token.row.line;
    side.inOffset = token.row.inOffset;
  }
  ++side.tokens;
  side.lastLine = token.row.line;
  side.inLength = token.row.inOffset + token.row.inCount - side.inOffset;
}

// Where a side of a difference stops: the token after it, if any.
void Close(DiffSide& side, const Token* next, std::int64_t outOffset, std::int64_t consumed) {
  side.outLength = consumed - outOffset;
  side.nextIn = next ? next->row.inOffset : -1;
  side.nextSlot = next ? next->slot : -1;
}

// How a stream ends, as a side of a kEnd: the eof's line and the cut token's bytes, or the tail.
DiffSide EndSide(const StreamSummary& summary, const TokenRow& eof) {
  DiffSide side;
  if (summary.ending == StreamEnding::kCut) {
    side.firstLine = side.lastLine = eof.line;
    side.inOffset = eof.inOffset;
    side.inLength = eof.inCount;
  } else {
    side.inOffset = summary.compressedSize - summary.tailBytes;
    side.inLength = summary.tailBytes;
  }
  return side;
}

}  // namespace

const char* DiffKindName(DiffKind kind) {
  switch (kind) {
    case DiffKind::kHeader:
      return "header";
    case DiffKind::kTokens:
      return "tokens";
    case DiffKind::kOutput:
      return "output";
    case DiffKind::kEnd:
      break;
  }
  return "end";
}

// Output bytes that differ in a range compared: how many, and the first.
struct Changes {
  std::int64_t count = 0;
  std::int64_t first = -1;
};

// Counts changes into a difference.
void Attribute(StreamDifference& difference, const Changes& changes) {
  difference.changedBytes += changes.count;
  if (difference.firstChanged < 0) difference.firstChanged = changes.first;
}

struct IStreamDiff::State {
  State(const std::uint8_t* first, std::size_t firstSize, const std::uint8_t* second,
        std::size_t secondSize)
      : a(first, firstSize), b(second, secondSize) {}
  State(IChunkSource& first, IChunkSource& second) : a(first), b(second) {}

  // Walks on until a difference is ready or both streams have ended.
  void Step();
  // The difference of the headers, if they differ.
  void Headers();
  // Compares the output bytes that both streams have up to the end of the tokens taken.
  Changes Compare();
  // Makes difference the one under way, of kind, from outOffset.
  static void Start(StreamDifference& difference, bool& open, DiffKind kind,
                    std::int64_t outOffset);
  // Hands the difference under way out.
  void Emit(StreamDifference& difference, bool& open);
  // Ends what is under way, and compares the ends.
  void End();

  Side a;
  Side b;
  DiffSummary summary;
  // The output offset up to which the bytes of both have been compared.
  std::int64_t compared = 0;
  // The run of differing tokens under way, and the run of shared tokens whose output differs:
  // never both at once.
  StreamDifference tokens;
  bool inTokens = false;
  StreamDifference output;
  bool inOutput = false;
  // Differences ready to be given, in order, and the one given last.
  StreamDifference ready[3];
  int readyCount = 0;
  int readyTaken = 0;
  StreamDifference given;
  bool started = false;
  bool done = false;
};

Changes IStreamDiff::State::Compare() {
  Changes changes;
  const std::int64_t upTo = a.Consumed() < b.Consumed() ? a.Consumed() : b.Consumed();
  for (; compared < upTo; ++compared) {
    if (a.ByteAt(compared) == b.ByteAt(compared)) continue;
    if (changes.first < 0) changes.first = compared;
    ++changes.count;
  }
  summary.changedBytes += changes.count;
  if (summary.firstChanged < 0) summary.firstChanged = changes.first;
  return changes;
}

void IStreamDiff::State::Start(StreamDifference& difference, bool& open, DiffKind kind,
                               std::int64_t outOffset) {
  difference = {};
  difference.kind = kind;
  difference.outOffset = outOffset;
  open = true;
}

void IStreamDiff::State::Emit(StreamDifference& difference, bool& open) {
  open = false;
  ++summary.differences[static_cast<int>(difference.kind)];
  if (difference.kind == DiffKind::kTokens) {
    summary.aTokens += difference.a.tokens;
    summary.bTokens += difference.b.tokens;
  }
  ready[readyCount++] = difference;
}

void IStreamDiff::State::Headers() {
  // The header rows come first: the first Peek of each stream passes them.
  a.Peek();
  b.Peek();
  const StreamSummary& sa = a.Summary();
  const StreamSummary& sb = b.Summary();
  if (sa.hasHeader == sb.hasHeader && sa.header == sb.header) return;
  StreamDifference header;
  bool open = false;
  Start(header, open, DiffKind::kHeader, 0);
  for (auto [side, figures] : {std::pair{&header.a, &sa}, std::pair{&header.b, &sb}}) {
    if (figures->hasHeader) side->firstLine = side->lastLine = 1;
    side->inLength = figures->hasHeader ? lzss::kHeaderSize : figures->compressedSize;
  }
  Emit(header, open);
}

void IStreamDiff::State::Step() {
  if (!started) {
    started = true;
    Headers();
    if (readyCount != 0) return;
  }
  while (readyCount == 0) {
    const Token* ta = a.Peek();
    const Token* tb = b.Peek();
    if (ta == nullptr && tb == nullptr) {
      End();
      return;
    }
    if (ta != nullptr && tb != nullptr && SameToken(*ta, *tb)) {
      // A token both streams have ends a run of differing tokens.
      if (inTokens) {
        Close(tokens.a, ta, tokens.outOffset, a.Consumed());
        Close(tokens.b, tb, tokens.outOffset, b.Consumed());
        Emit(tokens, inTokens);
      }
      const Token sharedA = *ta;
      const Token sharedB = *tb;
      a.Take();
      b.Take();
      const Changes changes = Compare();
      if (changes.count > 0) {
        if (!inOutput) Start(output, inOutput, DiffKind::kOutput, sharedA.row.outOffset);
        Add(output.a, sharedA);
        Add(output.b, sharedB);
        Attribute(output, changes);
      } else if (inOutput) {
        // One whose bytes are the same ends a run of changed copies.
        Close(output.a, &sharedA, output.outOffset, sharedA.row.outOffset);
        Close(output.b, &sharedB, output.outOffset, sharedB.row.outOffset);
        Emit(output, inOutput);
      }
      continue;
    }
    if (inOutput) {
      Close(output.a, ta, output.outOffset, a.Consumed());
      Close(output.b, tb, output.outOffset, b.Consumed());
      Emit(output, inOutput);
    }
    if (!inTokens) {
      Start(tokens, inTokens, DiffKind::kTokens,
            a.Consumed() < b.Consumed() ? a.Consumed() : b.Consumed());
    }
    // The stream behind moves on, or both when they are level, so neither runs ahead of the
    // other by more than a token.
    const bool takeA = ta != nullptr && (tb == nullptr || ta->End() <= tb->End());
    const bool takeB = tb != nullptr && (ta == nullptr || tb->End() <= ta->End());
    if (takeA) {
      Add(tokens.a, *ta);
      a.Take();
    }
    if (takeB) {
      Add(tokens.b, *tb);
      b.Take();
    }
    Attribute(tokens, Compare());
  }
}

void IStreamDiff::State::End() {
  done = true;
  if (inOutput) {
    Close(output.a, nullptr, output.outOffset, a.Consumed());
    Close(output.b, nullptr, output.outOffset, b.Consumed());
    Emit(output, inOutput);
  }
  if (inTokens) {
    Close(tokens.a, nullptr, tokens.outOffset, a.Consumed());
    Close(tokens.b, nullptr, tokens.outOffset, b.Consumed());
    Emit(tokens, inTokens);
  }
  summary.a = a.Summary();
  summary.b = b.Summary();
  const std::int64_t shorter =
      summary.a.decodedSize < summary.b.decodedSize ? summary.a.decodedSize : summary.b.decodedSize;
  if (summary.firstChanged < 0 && summary.a.decodedSize != summary.b.decodedSize) {
    summary.firstChanged = shorter;
  }
  const DiffSide endA = EndSide(summary.a, a.Eof());
  const DiffSide endB = EndSide(summary.b, b.Eof());
  if (summary.a.ending == summary.b.ending && endA.inLength == endB.inLength) return;
  StreamDifference end;
  bool open = false;
  Start(end, open, DiffKind::kEnd, shorter);
  end.a = endA;
  end.b = endB;
  end.a.outLength = summary.a.decodedSize - shorter;
  end.b.outLength = summary.b.decodedSize - shorter;
  Emit(end, open);
}

IStreamDiff::IStreamDiff(const std::uint8_t* a, std::size_t aSize, const std::uint8_t* b,
                         std::size_t bSize)
    : state_(std::make_unique<State>(a, aSize, b, bSize)) {}

IStreamDiff::IStreamDiff(IChunkSource& a, IChunkSource& b)
    : state_(std::make_unique<State>(a, b)) {}

IStreamDiff::~IStreamDiff() = default;

const StreamDifference* IStreamDiff::Next() {
  State& state = *state_;
  if (state.readyTaken == state.readyCount) {
    state.readyTaken = state.readyCount = 0;
    if (state.done) return nullptr;
    state.Step();
    if (state.readyCount == 0) return nullptr;
  }
  state.given = state.ready[state.readyTaken++];
  return &state.given;
}

const DiffSummary& IStreamDiff::Summary() const { return state_->summary; }

DiffSummary DiffStreams(IChunkSource& a, IChunkSource& b, IDifferenceSink& sink) {
  IStreamDiff diff(a, b);
  while (const StreamDifference* difference = diff.Next()) sink.Difference(*difference);
  return diff.Summary();
}
