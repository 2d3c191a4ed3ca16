#include "tool/Decoder.h"

#include "tool/DecodeSteps.h"

DecodeOutcome Decode(IDataStream& input, IDataStream& output, IDecodeTrace& trace) {
  decode_steps::WindowWriter<IDataStream> writer(output);
  decode_steps::DecodeSteps<IDataStream, decltype(writer), IDecodeTrace> steps(input, writer,
                                                                               trace);
  if (!steps.Header()) return DecodeOutcome::kShortHeader;
  while (steps.Group()) {
  }
  return writer.WriteFailed() ? DecodeOutcome::kWriteFailed : DecodeOutcome::kDone;
}
