#include "tool/Decoder.h"

#include "tool/ByteInput.h"
#include "tool/DecodeSteps.h"

namespace {

// Appends each byte written to a vector.
class VectorOutput final {
 public:
  explicit VectorOutput(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void Write8(std::uint8_t value) { bytes_.push_back(value); }

 private:
  std::vector<std::uint8_t>& bytes_;
};

// Reports to no one; final, so the decode loop's reports to it vanish.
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

DecodeOutcome Decode(IDataStream& input, IDataStream& output, IDecodeTrace& trace) {
  decode_steps::WindowWriter<IDataStream> writer(output);
  decode_steps::DecodeSteps<IDataStream, decltype(writer), IDecodeTrace> steps(input, writer,
                                                                               trace);
  if (!steps.Header()) return DecodeOutcome::kShortHeader;
  // Group stops once fewer than 9 bytes remain: a 12-byte input has 8 left after its header, so it
  // yields no group and kDone.
  while (steps.Group()) {
  }
  // A false from Group does not say why, so the writer's flag does; a failed read inside a group
  // only leaves an eof in the trace.
  return writer.WriteFailed() ? DecodeOutcome::kWriteFailed : DecodeOutcome::kDone;
}

DecodeOutcome DecodeBytes(const std::uint8_t* bytes, std::size_t size,
                          std::vector<std::uint8_t>& output) {
  // bytes is read in place while output grows, so it must not point into output.
  output.clear();
  ByteInput input(bytes, size);
  VectorOutput sink(output);
  decode_steps::WindowWriter<VectorOutput> writer(sink);
  NoTrace trace;
  decode_steps::DecodeSteps<ByteInput, decltype(writer), NoTrace> steps(input, writer, trace);
  if (!steps.Header()) return DecodeOutcome::kShortHeader;
  while (steps.Group()) {
  }
  return DecodeOutcome::kDone;
}
