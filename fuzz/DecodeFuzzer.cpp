// Fuzz target for the decoder: the data is a compressed file, decoded from memory into memory,
// once with an output that takes everything and once with an output that fails at a byte
// position taken from the data. Each run must give exactly the output, trace and outcome that
// the format's rules predict, worked out by the tests' reference model from the bytes alone.

#include <cstdint>
#include <limits>
#include <string>

#include "fuzz/CapturedText.h"
#include "fuzz/FuzzCheck.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/Model.h"
#include "tool/Decoder.h"
#include "tool/ILogTrace.h"

namespace {

// Everything one decode leaves behind.
struct Run {
  DecodeOutcome outcome = DecodeOutcome::kDone;
  std::string output;
  std::string log;
};

// What the model says a decode of input into an output that refuses every byte past writeLimit
// leaves behind.
Run Predict(const std::string& input, std::size_t writeLimit) {
  const testing_support::Decoded model = testing_support::DecodeModel(input, writeLimit);
  Run run;
  if (model.shortHeader) {
    run.outcome = DecodeOutcome::kShortHeader;
  } else if (model.writeFailed) {
    run.outcome = DecodeOutcome::kWriteFailed;
  }
  run.output = model.output;
  run.log = model.Trace();
  return run;
}

Run Decoded(const std::string& input, std::int64_t writeLimit) {
  testing_support::MemoryStream in(input);
  testing_support::MemoryStream out({}, writeLimit);
  Run run;
  ILogTrace trace;
  run.outcome = Decode(in, out, trace);
  run.output = out.Bytes();
  run.log = fuzz_support::TakeLogText();
  // The decoder reports nothing itself; its caller turns the outcome into a message.
  FUZZ_CHECK(fuzz_support::TakeConsoleText().empty());
  return run;
}

void Compare(const Run& actual, const Run& expected) {
  FUZZ_CHECK(actual.outcome == expected.outcome);
  FUZZ_CHECK(actual.output == expected.output);
  FUZZ_CHECK(actual.log == expected.log);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const Run full = Predict(input, testing_support::kNoWriteLimit);
  Compare(Decoded(input, std::numeric_limits<std::int64_t>::max()), full);

  // The header is traced and otherwise unused, so its bytes choose where the output fails
  // without changing what is decoded. They are scrambled first: a packer's header holds the
  // decoded length, which would always point just past the last byte.
  std::size_t failAt = 0;
  if (size >= 4) {
    const std::size_t chosen = data[0] | static_cast<std::size_t>(data[1]) << 8;
    failAt = chosen * 40503u % (full.output.size() + 1);
  }
  Compare(Decoded(input, static_cast<std::int64_t>(failAt)), Predict(input, failAt));
  return 0;
}
