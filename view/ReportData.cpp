#include "view/ReportData.h"

#include "tool/ByteInput.h"
#include "tool/DecodeSteps.h"
#include "tool/TraceText.h"

namespace report_data {
namespace {

constexpr std::uint32_t kFnvBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

// The decoder's output, hashed as it comes and then dropped: a reference-heavy input decodes to
// nine times its size, which the report never needs whole.
class HashOutput final {
 public:
  void Write8(std::uint8_t value) { hash_ = (hash_ ^ value) * kFnvPrime; }
  std::uint32_t Hash() const { return hash_; }

 private:
  std::uint32_t hash_ = kFnvBasis;
};

// Hashes each row's line as "debug.log" holds it, counts the copies of never-written cells and
// keeps the row of a cut.
class DigestRows final : public ITokenRowSink {
 public:
  explicit DigestRows(Digest& digest) : digest_(digest) {}

  void Row(const TokenRow& row) override {
    if (row.kind == TraceKind::kReference && row.source < 0) ++digest_.zeroReferences;
    if (row.kind == TraceKind::kEof) digest_.cut = row;
    char text[kTraceTextCapacity];
    const std::size_t length = TraceText(row.item, text);
    const std::size_t depth = TraceDepth(row.kind);
    for (std::size_t k = 0; k < depth; ++k) hash_.Add({&kTraceTab, 1});
    hash_.Add({text, length});
    hash_.Add(kTraceLineEnd);
    digest_.traceBytes += static_cast<std::int64_t>(depth + length + kTraceLineEnd.size());
  }

  std::uint32_t TraceHash() const { return hash_.Value(); }

 private:
  Digest& digest_;
  TextHash hash_;
};

}  // namespace

std::uint32_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t hash = kFnvBasis;
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * kFnvPrime;
  return hash;
}

Digest DigestOf(const std::vector<std::uint8_t>& input, bool endsAtHeader) {
  Digest digest;
  // The listing's own figures, as quorlex-info and the module take them, so the page and they
  // cannot disagree; a decode that produces nothing costs little beside the one that hashes.
  digest.summary = endsAtHeader ? SummarizeBytesAt(input.data(), input.size())
                                : SummarizeBytes(input.data(), input.size());
  ByteInput in(input.data(), input.size());
  HashOutput out;
  decode_steps::WindowWriter<HashOutput> writer(out);
  DigestRows sink(digest);
  ITokenRows rows(sink, in);
  decode_steps::DecodeSteps<ByteInput, decltype(writer), ITokenRows> steps(in, writer, rows);
  if (endsAtHeader) steps.EndAtHeaderLength();
  if (steps.Header()) {
    while (steps.Group()) {
    }
  }
  digest.outputHash = out.Hash();
  digest.items = static_cast<std::int64_t>(rows.Rows());
  if (digest.summary.ending == StreamEnding::kCut && digest.cut.line == 0) {
    digest.cut.line = rows.Rows() + 1;
    digest.cut.inOffset = digest.summary.cutOffset;
    digest.cut.outOffset = digest.summary.decodedSize;
  }
  digest.traceHash = sink.TraceHash();
  return digest;
}

}  // namespace report_data
