#pragma once

#include "progress/IProgress.h"
#include "tool/IDecodeTrace.h"

// Passes every report on to another trace, and the input offset of each token to a progress
// line, so the line follows the decode without the decoder knowing of it.
class IProgressTrace final : public IDecodeTrace {
 public:
  // Reports go on to inner; token offsets go to progress. Both outlive this object.
  IProgressTrace(IDecodeTrace& inner, IProgress& progress) : inner_(inner), progress_(progress) {}

  void Header(std::uint32_t value) override { inner_.Header(value); }
  void Group(std::int64_t inputOffset, std::uint8_t flags) override {
    inner_.Group(inputOffset, flags);
  }
  void Literal(const TokenSpan& span, std::uint8_t ch) override {
    inner_.Literal(span, ch);
    progress_.Update(span.inputOffset);
  }
  void Reference(const TokenSpan& span, std::uint8_t b1, std::uint8_t b2, int position) override {
    inner_.Reference(span, b1, b2, position);
    progress_.Update(span.inputOffset);
  }
  void Eof(std::int64_t inputOffset, std::int64_t outputOffset) override {
    inner_.Eof(inputOffset, outputOffset);
  }
  void GroupEnd() override { inner_.GroupEnd(); }

 private:
  IDecodeTrace& inner_;
  IProgress& progress_;
};
