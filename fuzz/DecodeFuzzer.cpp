// Fuzz target for the decoder: the data is a compressed file, decoded from memory into memory,
// once with an output that takes everything and once with an output that fails at a byte
// position taken from the data. Each run must give exactly the output, trace and outcome that
// the format's rules predict, worked out by the tests' reference model from the bytes alone.
// The token table of the data must add up: every input byte the decode reads is one row's, and
// every output byte is written by exactly one row, in order, a copy being what its source says;
// its lines, figures and bytes must be those of the decode into memory.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/CapturedText.h"
#include "fuzz/FuzzCheck.h"
#include "tests/support/MemoryStream.h"
#include "tests/support/Model.h"
#include "tool/Decoder.h"
#include "tool/ILogTrace.h"
#include "tool/ITokenCursor.h"
#include "tool/StreamSummary.h"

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

// Checks the token table of input against the whole decode of it, full.
void CheckTokenTable(const std::string& input, const Run& full) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
  ITokenCursor cursor(bytes, input.size());
  std::uint64_t line = 0;
  std::int64_t inputAt = 0;
  std::int64_t outputAt = 0;
  std::int64_t counts[3] = {0, 0, 0};
  std::string log;
  char text[kTraceTextCapacity];
  while (const TokenRow* next = cursor.Next()) {
    const TokenRow& row = *next;
    FUZZ_CHECK(row.line == ++line);
    FUZZ_CHECK(row.inOffset == inputAt);
    FUZZ_CHECK(input.compare(static_cast<std::size_t>(row.inOffset), row.inCount,
                             reinterpret_cast<const char*>(row.inBytes), row.inCount) == 0);
    inputAt += row.inCount;
    log.append(TraceDepth(row.kind), '\t');
    log.append(text, TraceText(row.item, text));
    log += "\r\n";
    if (!row.HasOutput()) continue;
    FUZZ_CHECK(row.outOffset == outputAt);
    if (row.kind == TraceKind::kFlags) ++counts[0];
    if (row.kind == TraceKind::kLiteral) ++counts[1];
    if (row.kind == TraceKind::kReference) ++counts[2];
    for (std::int64_t k = 0; k < row.outLength; ++k) {
      const auto at = static_cast<std::size_t>(row.outOffset + k);
      FUZZ_CHECK(at < full.output.size());
      if (row.kind == TraceKind::kLiteral) {
        FUZZ_CHECK(full.output[at] == static_cast<char>(row.item.first));
      } else {
        const std::int64_t from = row.source + k;
        FUZZ_CHECK(full.output[at] ==
                   (from < 0 ? '\0' : full.output[static_cast<std::size_t>(from)]));
      }
    }
    outputAt += row.outLength;
  }
  FUZZ_CHECK(outputAt == static_cast<std::int64_t>(full.output.size()));
  FUZZ_CHECK(log == full.log);

  const StreamSummary summary = SummarizeBytes(bytes, input.size());
  FUZZ_CHECK(summary.decodedSize == outputAt);
  FUZZ_CHECK(summary.groups == counts[0] && summary.literals == counts[1] &&
             summary.references == counts[2]);
  FUZZ_CHECK(summary.compressedSize == static_cast<std::int64_t>(input.size()));
  // The rows end where the decode stopped: at the end, or before a tail it never reads.
  FUZZ_CHECK(inputAt + summary.tailBytes == (summary.hasHeader ? summary.compressedSize : 0));
  std::vector<std::uint8_t> output;
  DecodeBytes(bytes, input.size(), output);
  FUZZ_CHECK(std::string(output.begin(), output.end()) == full.output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const Run full = Predict(input, testing_support::kNoWriteLimit);
  Compare(Decoded(input, std::numeric_limits<std::int64_t>::max()), full);
  CheckTokenTable(input, full);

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
