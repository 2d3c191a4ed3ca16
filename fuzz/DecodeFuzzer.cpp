// Fuzz target for the decoder: the data is a compressed file, decoded from memory into memory,
// once with an output that takes everything and once with an output that fails at a byte
// position taken from the data. Each run must give exactly the output, trace and outcome that
// the format's rules predict, worked out here from the bytes alone.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "fuzz/CapturedText.h"
#include "fuzz/FuzzCheck.h"
#include "tests/support/MemoryStream.h"
#include "tool/Decoder.h"
#include "tool/ILogTrace.h"

namespace {

// Everything one decode leaves behind.
struct Run {
  DecodeOutcome outcome = DecodeOutcome::kDone;
  std::string output;
  std::string log;
};

// Appends one log line, as the log writes it at depth 0 or 1.
void AddLine(std::string& log, int depth, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void AddLine(std::string& log, int depth, const char* format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  log.append(static_cast<std::size_t>(depth), '\t');
  log += text;
  log += "\r\n";
}

// The decode of input into an output that refuses every byte past writeLimit, straight from the
// format's rules: a 4096-byte zeroed window written from 0xFEE, groups while 9 bytes remain, a
// cut group or a refused byte ending in "### EOF", and a refused byte ending the decode.
Run Predict(const std::string& input, std::size_t writeLimit) {
  Run run;
  const std::size_t size = input.size();
  const auto byteAt = [&input](std::size_t at) { return static_cast<std::uint8_t>(input[at]); };
  if (size < 4) {
    run.outcome = DecodeOutcome::kShortHeader;
    return run;
  }
  std::uint32_t header = 0;
  for (std::size_t i = 4; i-- > 0;) header = header << 8 | byteAt(i);
  AddLine(run.log, 0, "header = %08X", static_cast<unsigned>(header));
  std::uint8_t window[4096] = {};
  std::size_t writePos = 0xFEE;
  // False when the output refuses the byte.
  const auto produce = [&](std::uint8_t ch) {
    if (run.output.size() >= writeLimit) return false;
    run.output += static_cast<char>(ch);
    window[writePos] = ch;
    writePos = (writePos + 1) % 4096;
    return true;
  };

  std::size_t at = 4;
  while (size - at >= 9) {
    const std::uint8_t flags = byteAt(at);
    AddLine(run.log, 0, "%08X: %02X", static_cast<unsigned>(at), flags);
    ++at;
    bool cut = false;
    bool refused = false;
    for (int bit = 0; bit < 8 && !cut && !refused; ++bit) {
      if ((flags >> bit) & 1) {
        if (at == size) {
          cut = true;
          break;
        }
        const std::uint8_t ch = byteAt(at++);
        if (ch >= 0x20 && ch <= 0x7E) {
          AddLine(run.log, 1, "%c (%02X)", ch, ch);
        } else {
          AddLine(run.log, 1, "%02X", ch);
        }
        refused = !produce(ch);
      } else {
        if (size - at < 2) {
          // A lone b1 is read; the b2 that should follow is missing.
          at = size;
          cut = true;
          break;
        }
        const std::uint8_t b1 = byteAt(at++);
        const std::uint8_t b2 = byteAt(at++);
        std::size_t position = b1 | (b2 & 0xF0u) << 4;
        const int length = (b2 & 0x0F) + 3;
        AddLine(run.log, 1, "%02X %02X (len = %02X, offset = %04X)", b1, b2, length,
                static_cast<unsigned>(position));
        for (int i = 0; i < length && !refused; ++i) {
          refused = !produce(window[position]);
          position = (position + 1) % 4096;
        }
      }
    }
    if (cut || refused) AddLine(run.log, 1, "### EOF");
    if (refused) {
      run.outcome = DecodeOutcome::kWriteFailed;
      return run;
    }
  }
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
  const Run full = Predict(input, std::numeric_limits<std::size_t>::max());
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
