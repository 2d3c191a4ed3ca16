#include "pack/FixUpPass.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <vector>

#include "format/LzssFormat.h"
#include "pack/IGroupWriter.h"
#include "pack/IInputHistory.h"
#include "pack/IStreamSource.h"
#include "stream/IException.h"
#include "tool/ByteInput.h"
#include "tool/DecodeSteps.h"
#include "tool/IDecodeTrace.h"

namespace pack {
namespace {

constexpr std::uint64_t kReportEvery = IInputHistory::kReadChunk;

// The decoder's reports of the stream from the first turned reference's group on, each token
// written again into the new groups as it is read, turned where the plan says. The decoder's
// steps take whatever a token's report throws for the input's end, so a failure is kept until
// the group's end, the one report after them, and thrown from there.
class Regrouping final {
 public:
  // Writes to writer the tokens that produce the input from offset `base` up to length, the
  // turns' references among them, as counter counts what the stream produces; all outlive the
  // regrouping.
  Regrouping(IGroupWriter& writer, const std::vector<Turn>& turns, std::uint64_t base,
             std::uint64_t length, const IStreamSource& stream,
             const decode_steps::ByteCounter& counter, const PackOptions& options,
             std::uint64_t expectedSize)
      : writer_(writer),
        turns_(turns),
        base_(base),
        produces_(length - base),
        stream_(stream),
        counter_(counter),
        options_(options),
        expectedSize_(expectedSize) {}

  static void Header(std::uint32_t /*value*/) {}
  static void Group(std::int64_t /*inputOffset*/, std::uint8_t /*flags*/) {}

  void Literal(const TokenSpan& span, std::uint8_t ch) {
    if (!Within(span, 1)) return;
    Guarded([&] { writer_.Literal(ch); });
  }

  void Reference(const TokenSpan& span, std::uint8_t b1, std::uint8_t b2, int position) {
    if (!Within(span, 2)) return;
    Guarded([&] { Write(span, b1, b2, position); });
  }

  static void Eof(std::int64_t /*inputOffset*/, std::int64_t /*outputOffset*/) {}

  // Throws what the stream or the writer threw, and tells of the progress about once a read's
  // worth of input.
  void GroupEnd() {
    stream_.ThrowIfFailed();
    if (overran_) IStreamSource::Broken();
    if (failure_) std::rethrow_exception(failure_);
    const std::uint64_t reached = Reached();
    if (options_.progress && reached - reported_ >= kReportEvery) {
      reported_ = reached;
      options_.progress(PackPass::kFixUp, reported_, expectedSize_);
    }
  }

  // Counts the input already told of, from which progress goes on.
  void ReportedUpTo(std::uint64_t reported) { reported_ = reported; }

  // The input offset up to which the stream has produced bytes, the turns made and the input
  // told of.
  std::uint64_t Reached() const {
    return base_ + std::min(static_cast<std::uint64_t>(counter_.Produced()), produces_);
  }
  std::size_t Turned() const { return next_; }
  std::uint64_t Reported() const { return reported_; }

 private:
  // Whether the token of `size` stream bytes at span produces input bytes, rather than the zeros
  // after the stream; one that does but was read from past the stream's end breaks it.
  bool Within(const TokenSpan& span, std::uint64_t size) {
    if (static_cast<std::uint64_t>(span.outputOffset) >= produces_) return false;
    overran_ = overran_ || static_cast<std::uint64_t>(span.inputOffset) + size > stream_.End();
    return true;
  }

  // Runs write unless a write failed before, keeping what it throws.
  template <class Write>
  void Guarded(Write write) {
    if (failure_) return;
    try {
      write();
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  void Write(const TokenSpan& span, std::uint8_t b1, std::uint8_t b2, int position) {
    const auto copied = static_cast<std::size_t>(span.outputLength);
    std::size_t literals = 0;
    if (next_ < turns_.size() &&
        turns_[next_].reference.offset == base_ + static_cast<std::uint64_t>(span.outputOffset)) {
      const Turn& turn = turns_[next_++];
      literals = turn.literals;
      for (std::size_t k = 0; k < literals; ++k) writer_.Literal(turn.reference.bytes[k]);
    }
    if (literals == 0) {
      writer_.Reference(b1, b2);
    } else if (literals < copied) {
      // The rest of the copy reads on from where the whole one would be by then.
      const int rest = (position + static_cast<int>(literals)) & lzss::kWindowMask;
      writer_.Reference(lzss::ReferenceFirstByte(rest),
                        lzss::ReferenceSecondByte(rest, static_cast<int>(copied - literals)));
    }
  }

  IGroupWriter& writer_;
  const std::vector<Turn>& turns_;
  std::uint64_t base_;
  // Input bytes the stream produces from base_ on.
  std::uint64_t produces_;
  const IStreamSource& stream_;
  const decode_steps::ByteCounter& counter_;
  const PackOptions& options_;
  std::uint64_t expectedSize_;
  bool overran_ = false;
  std::exception_ptr failure_;
  std::uint64_t reported_ = 0;
  std::size_t next_ = 0;
};

// Copies the whole groups of stream `from` up to stream offset `end` into writer as they are,
// telling of the progress in proportion up to the input offset `input` they end at: only the end
// of the copy is known exactly. Returns the input told of last.
std::uint64_t CopyGroups(IPackSink& from, std::uint64_t end, std::uint64_t input,
                         IGroupWriter& writer, const PackOptions& options,
                         std::uint64_t expectedSize) {
  std::vector<std::uint8_t> chunk(IInputHistory::kReadChunk);
  std::uint64_t reported = 0;
  for (std::uint64_t at = lzss::kHeaderSize; at < end;) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - at));
    const std::size_t got = from.ReadAt(at, chunk.data(), wanted);
    if (got == 0) IStreamSource::Broken();
    writer.Groups(chunk.data(), got);
    at += got;
    if (!options.progress) continue;
    reported = static_cast<std::uint64_t>(static_cast<double>(input) *
                                          static_cast<double>(at - lzss::kHeaderSize) /
                                          static_cast<double>(end - lzss::kHeaderSize));
    options.progress(PackPass::kFixUp, reported, expectedSize);
  }
  return reported;
}

}  // namespace

void FixUpPass(IPackSink& from, const PassResult& plan, const PackOptions& options,
               std::uint64_t expectedSize, IPackSink& to) {
  IGroupWriter writer(to);
  // The whole groups before the first turned reference's go as they are.
  GroupStart first{lzss::kHeaderSize, 0};
  if (!plan.turns.empty()) first = plan.turns.front().reference.group;
  const std::uint64_t reported =
      CopyGroups(from, first.stream, first.input, writer, options, expectedSize);

  IStreamSource stream(from, first.stream);
  ByteInput input(stream);
  decode_steps::ByteCounter counter;
  Regrouping regrouping(writer, plan.turns, first.input, plan.length, stream, counter, options,
                        expectedSize);
  regrouping.ReportedUpTo(reported);
  decode_steps::DecodeSteps<ByteInput, decode_steps::ByteCounter, Regrouping> steps(input, counter,
                                                                                    regrouping);
  const bool header = steps.Header();
  stream.ThrowIfFailed();
  if (!header) IStreamSource::Broken();
  while (steps.Group()) {
  }
  stream.ThrowIfFailed();
  if (regrouping.Reached() != plan.length) IStreamSource::Broken();
  if (regrouping.Turned() != plan.turns.size()) {
    throw IException(__FILE__, __LINE__, "the packer's passes disagree");
  }
  if (options.progress && plan.length > regrouping.Reported()) {
    options.progress(PackPass::kFixUp, plan.length, expectedSize);
  }
  writer.Finish(plan.length, plan.cut);
}

}  // namespace pack
