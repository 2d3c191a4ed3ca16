// The pass driver: the order of the passes (IMatchingPass.h, which settles the input as it reads
// it; the retry over a first pass's stream read back, IReadBack.h; the fix-up, FixUpPass.h), the
// sinks they write, the outcome's words, and the packer in memory.
#include "pack/Packer.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "pack/FixUpPass.h"
#include "pack/IMatchingPass.h"
#include "pack/IMemorySink.h"
#include "pack/IReadBack.h"

namespace pack {

PackReport PackPasses(IChunkSource& input, std::uint64_t expectedSize, IPassSinks& sinks,
                      const PackOptions& options) {
  if (expectedSize != kUnknownSize && expectedSize > options.maxLength) {
    return {Outcome::kTooLong, expectedSize};
  }
  IPackSink* stream = &sinks.Make();
  PassResult pass =
      IMatchingPass(PackPass::kMatch, input, expectedSize, options, options.chainSteps, *stream)
          .Run();
  // Whether an arrangement exists depends on the longest match at each position, so a search
  // that may have missed some gets one exhaustive pass before it settles for less.
  if (pass.outcome != Outcome::kTooLong && pass.outcome != Outcome::kWhole && pass.bounded) {
    IPackSink& again = sinks.Make();
    {
      IReadBack back(*stream);
      pass =
          IMatchingPass(PackPass::kRetry, back, expectedSize, options, kAllCandidates, again).Run();
    }
    sinks.Drop(*stream);
    stream = &again;
  }
  const bool packed = pass.outcome == Outcome::kWhole || pass.outcome == Outcome::kCut;
  if (packed && !pass.final) {
    IPackSink& fixed = sinks.Make();
    FixUpPass(*stream, pass, options, expectedSize, fixed);
    sinks.Drop(*stream);
    stream = &fixed;
  }
  if (!packed) sinks.Drop(*stream);
  return {pass.outcome, pass.length};
}

std::string OutcomeMessage(Outcome outcome, std::uint64_t length, bool lengthKnown) {
  switch (outcome) {
    case Outcome::kWhole:
      return "";
    case Outcome::kCut:
      return "note: the last group is cut inside a reference, so the trace of decoding this file "
             "ends in \"### EOF\"; every byte decodes exactly";
    case Outcome::kUnspellable:
      return "cannot pack " + std::to_string(length) +
             " bytes: the decoder ignores a last stretch of 8 bytes or fewer, and these bytes "
             "have too few repeats to make the stream end exactly; append bytes, if the file's "
             "own format allows it, and pack again";
    case Outcome::kTooLong:
      if (lengthKnown) {
        return "cannot pack " + std::to_string(length) +
               " bytes: the length does not fit the 32-bit header, which states at most " +
               std::to_string(kMaxLength);
      }
      return "cannot pack more than " + std::to_string(kMaxLength) +
             " bytes: the input goes on past the longest length the 32-bit header can state";
  }
  return "";
}

namespace {

// Bytes in memory, read from the start.
class MemorySource final : public IChunkSource {
 public:
  explicit MemorySource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    const std::size_t count = std::min(length, bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, bytes);
    at_ += count;
    return count;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

}  // namespace

PackResult Pack(const std::vector<std::uint8_t>& input, std::size_t chainSteps) {
  MemorySource source(input);
  PackOptions options;
  options.chainSteps = chainSteps;
  Packed<IMemorySink> packed = PackStream(
      source, input.size(), [] { return std::make_unique<IMemorySink>(); }, options);
  PackResult result;
  result.outcome = packed.outcome;
  result.length = packed.length;
  if (packed.file) result.bytes = std::move(packed.file->Bytes());
  return result;
}

}  // namespace pack
