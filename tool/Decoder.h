#pragma once

#include "stream/IDataStream.h"

// How a decode ended; the caller reports the failures, which need the paths.
enum class DecodeOutcome {
  kDone,         // the input was decoded up to its last group
  kShortHeader,  // the input could not supply the 4-byte header; nothing was logged
  kWriteFailed,  // a write to the output failed inside a group; decoding stopped there
};

// Decodes the header and groups of input into output byte by byte, tracing the header, each
// flag byte and each token to the log.
DecodeOutcome Decode(IDataStream& input, IDataStream& output);
