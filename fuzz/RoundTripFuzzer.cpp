// Fuzz target for the packer end to end: the data is a file to pack. It is packed by the packer's
// library, once in memory as a whole and once read in pieces of changing sizes through a short
// search, as a pipe of unknown length is, and each packed file is decoded by the tool's own
// decoder. The decoded bytes must be exactly the data, with "### EOF" at the end exactly when the
// packer said it cut the last group; a cut or a refusal must be what the exact rule of which
// inputs can be spelt predicts, worked out apart from the packer over every window position by
// the packer tests' oracle.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "pack/IMemorySink.h"
#include "pack/Packer.h"
#include "tests/pack/PackTestSupport.h"
#include "tests/support/MemoryStream.h"
#include "tool/Decoder.h"
#include "tool/IChunkSource.h"
#include "tool/IDecodeTrace.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Counts the cuts a decode reports, and whether the last thing it reported was one.
class CutCounter final : public IDecodeTrace {
 public:
  void Header(std::uint32_t /*value*/) override { last_ = kOther; }
  void Group(std::int64_t /*inputOffset*/, std::uint8_t /*flags*/) override { last_ = kOther; }
  void Literal(const TokenSpan& /*span*/, std::uint8_t /*ch*/) override { last_ = kOther; }
  void Reference(const TokenSpan& /*span*/, std::uint8_t /*b1*/, std::uint8_t /*b2*/,
                 int /*position*/) override {
    last_ = kOther;
  }
  void Eof(std::int64_t /*inputOffset*/, std::int64_t /*outputOffset*/) override {
    ++cuts_;
    last_ = kCut;
  }
  void GroupEnd() override {}

  int Cuts() const { return cuts_; }
  bool EndsInCut() const { return last_ == kCut; }

 private:
  enum { kOther, kCut } last_ = kOther;
  int cuts_ = 0;
};

// Decodes packed with the tool's decoder and checks that it gives back exactly input, with its
// trace ending in its one "### EOF" exactly when cut, and a header that states input's length.
void ExpectDecodesTo(const Bytes& packed, const Bytes& input, bool cut) {
  FUZZ_CHECK(packed.size() >= 4);
  std::uint64_t header = 0;
  for (std::size_t k = 0; k < 4; ++k) header |= std::uint64_t{packed[k]} << (8 * k);
  FUZZ_CHECK(header == input.size());
  testing_support::MemoryStream in(std::string(packed.begin(), packed.end()));
  testing_support::MemoryStream out;
  CutCounter trace;
  FUZZ_CHECK(Decode(in, out, trace) == DecodeOutcome::kDone);
  FUZZ_CHECK(out.Bytes() == std::string(input.begin(), input.end()));
  FUZZ_CHECK(trace.Cuts() == (cut ? 1 : 0));
  FUZZ_CHECK(trace.EndsInCut() == cut);
}

// Checks an outcome against the exact rule: whole groups whenever some split allows them, else a
// cut last group whenever one is possible, else a refusal. A whole file is its own proof, and a
// cut is proved possible by its decoding, so the oracle is asked only what the packer denied.
void ExpectTheRuleHolds(pack::Outcome outcome, const Bytes& input) {
  FUZZ_CHECK(outcome != pack::Outcome::kTooLong);
  if (outcome == pack::Outcome::kWhole) return;
  FUZZ_CHECK(!packtest::SmallestPackedSize(input));
  if (outcome == pack::Outcome::kUnspellable) FUZZ_CHECK(!packtest::SmallestCutSize(input));
}

// The data handed out in pieces of 1 to 256 bytes, their sizes taken from the data itself, as a
// pipe hands out what has arrived.
class PieceSource final : public IChunkSource {
 public:
  explicit PieceSource(const Bytes& bytes) : bytes_(bytes) {}

  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    if (at_ == bytes_.size()) return 0;
    const std::size_t piece = 1 + bytes_[(at_ * 7) % bytes_.size()];
    const std::size_t count = std::min({length, piece, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, bytes);
    at_ += count;
    return count;
  }

 private:
  const Bytes& bytes_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes input(data, data + size);

  const pack::PackResult whole = pack::Pack(input);
  ExpectTheRuleHolds(whole.outcome, input);
  if (whole.Ok()) {
    ExpectDecodesTo(whole.bytes, input, whole.outcome == pack::Outcome::kCut);
  } else {
    FUZZ_CHECK(whole.bytes.empty());
    FUZZ_CHECK(whole.length == size);
  }

  // The same input as a stream of unknown length, searched with as few as one candidate per
  // position: the outcome is the exact one all the same.
  PieceSource source(input);
  pack::PackOptions options;
  options.chainSteps = 1 + size % 4;
  std::uint64_t reported = 0;
  options.progress = [&](pack::PackPass /*pass*/, std::uint64_t consumed, std::uint64_t total) {
    FUZZ_CHECK(total == pack::kUnknownSize);
    FUZZ_CHECK(consumed > 0 && consumed <= size);
    reported = consumed;
  };
  const pack::Packed<pack::IMemorySink> streamed = pack::PackStream(
      source, pack::kUnknownSize, [] { return std::make_unique<pack::IMemorySink>(); }, options);
  FUZZ_CHECK(streamed.outcome == whole.outcome);
  FUZZ_CHECK(streamed.length == size);
  FUZZ_CHECK(reported == size);
  FUZZ_CHECK(static_cast<bool>(streamed.file) == whole.Ok());
  if (streamed.file) {
    ExpectDecodesTo(streamed.file->Bytes(), input, streamed.outcome == pack::Outcome::kCut);
  }
  return 0;
}
