#include "tool/StreamSummary.h"

#include "tool/ByteInput.h"
#include "tool/DecodeSteps.h"

namespace {

// value as "0x" and upper-case hexadecimal digits, as an offset is written next to the trace.
std::string Hex(std::int64_t value) {
  std::string digits;
  auto rest = static_cast<std::uint64_t>(value);
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[rest & 0xF]);
    rest >>= 4;
  } while (rest != 0);
  return "0x" + digits;
}

// The figures of a decode, counted as it reports; final and taken as itself by the decode loop,
// so every report is an inline count.
class SummaryTrace final : public IDecodeTrace {
 public:
  explicit SummaryTrace(StreamSummary& summary) : summary_(summary) {}

  void Header(std::uint32_t value) override {
    summary_.hasHeader = true;
    summary_.header = value;
    nextInput_ = lzss::kHeaderSize;
  }
  void Group(std::int64_t inputOffset, std::uint8_t /*flags*/) override {
    ++summary_.groups;
    nextInput_ = inputOffset + 1;
  }
  void Literal(const TokenSpan& span, std::uint8_t /*ch*/) override {
    ++summary_.literals;
    nextInput_ = span.inputOffset + 1;
  }
  void Reference(const TokenSpan& span, std::uint8_t /*b1*/, std::uint8_t /*b2*/,
                 int /*position*/) override {
    ++summary_.references;
    nextInput_ = span.inputOffset + 2;
  }
  void Eof(std::int64_t /*inputOffset*/, std::int64_t /*outputOffset*/) override {
    summary_.ending = StreamEnding::kCut;
    summary_.cutOffset = nextInput_;
  }
  void GroupEnd() override {}

  // Where the next token starts in the input.
  std::int64_t NextInput() const { return nextInput_; }

 private:
  StreamSummary& summary_;
  // Where the next token starts in the input.
  std::int64_t nextInput_ = 0;
};

StreamSummary Summarize(ByteInput& input, bool endAtHeader) {
  StreamSummary summary;
  decode_steps::ByteCounter counter;
  SummaryTrace trace(summary);
  decode_steps::DecodeSteps<ByteInput, decode_steps::ByteCounter, SummaryTrace> steps(
      input, counter, trace);
  if (endAtHeader) steps.EndAtHeaderLength();
  if (steps.Header()) {
    summary.ending = StreamEnding::kClean;
    while (steps.Group()) {
    }
  }
  if (input.Failed()) input.RethrowFailure();
  summary.decodedSize = counter.Produced();
  // Whatever the decode left unread is all there is left: it stops only at the end, or with
  // fewer than 9 bytes to go.
  const std::int64_t unread = input.GetRemain();
  if (endAtHeader && summary.hasHeader) {
    if (steps.ReachedHeaderLength()) {
      // The bytes after the last token belong to whatever follows the stream.
      summary.compressedSize = input.GetOffset();
      return summary;
    }
    // The input ran out before the header's length: inside a group, or with too few bytes for
    // the next one, which is where it is cut.
    if (summary.ending != StreamEnding::kCut) summary.cutOffset = trace.NextInput();
    summary.ending = StreamEnding::kCut;
    summary.compressedSize = input.GetOffset() + unread;
    return summary;
  }
  summary.compressedSize = input.GetOffset() + unread;
  if (summary.ending == StreamEnding::kClean && unread > 0) {
    summary.ending = StreamEnding::kTail;
    summary.tailBytes = unread;
  }
  return summary;
}

}  // namespace

const char* StreamEndingName(StreamEnding ending) {
  switch (ending) {
    case StreamEnding::kShortHeader:
      return "short";
    case StreamEnding::kClean:
      return "clean";
    case StreamEnding::kCut:
      return "cut";
    case StreamEnding::kTail:
      break;
  }
  return "tail";
}

std::string StreamProblem(const StreamSummary& summary) {
  if (summary.Passes()) return {};
  if (!summary.hasHeader) return "shorter than its 4-byte header";
  std::string problem = "decoded " + std::to_string(summary.decodedSize) +
                        (summary.decodedSize == 1 ? " byte" : " bytes") + ", header says " +
                        std::to_string(summary.header);
  if (summary.ending == StreamEnding::kCut) {
    problem += "; ends inside a group at input offset " + Hex(summary.cutOffset);
  }
  return problem;
}

std::string RatioText(std::int64_t decoded, std::int64_t compressed) {
  if (compressed <= 0) return "-";
  // In whole numbers, so every host prints the same digits: thousandths, rounded half up.
  const auto whole = static_cast<std::uint64_t>(decoded / compressed);
  const auto rest = static_cast<std::uint64_t>(decoded % compressed);
  const auto divisor = static_cast<std::uint64_t>(compressed);
  std::uint64_t thousandths = (rest * 2000 + divisor) / (2 * divisor);
  std::uint64_t units = whole;
  if (thousandths == 1000) {
    ++units;
    thousandths = 0;
  }
  std::string text = std::to_string(units) + ".";
  const std::string fraction = std::to_string(thousandths);
  text.append(3 - fraction.size(), '0');
  return text + fraction;
}

StreamSummary SummarizeStream(IChunkSource& source) {
  ByteInput input(source);
  return Summarize(input, false);
}

StreamSummary SummarizeStreamAt(IChunkSource& source) {
  ByteInput input(source);
  return Summarize(input, true);
}

StreamSummary SummarizeBytes(const std::uint8_t* bytes, std::size_t size) {
  ByteInput input(bytes, size);
  return Summarize(input, false);
}

StreamSummary SummarizeBytesAt(const std::uint8_t* bytes, std::size_t size) {
  ByteInput input(bytes, size);
  return Summarize(input, true);
}
