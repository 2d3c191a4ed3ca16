#pragma once

#include "stream/IDataStream.h"
#include "tool/IDecodeTrace.h"

// How a decode ended; the caller reports the failures, which need the paths.
enum class DecodeOutcome {
  kDone,         // the input was decoded up to its last group
  kShortHeader,  // the input could not supply the 4-byte header; nothing was traced
  kWriteFailed,  // a write to the output failed inside a group; decoding stopped there
};

// Decodes the header and groups of input into output byte by byte, reporting the header, each
// flag byte, each token and each cut to trace as it reads them. std::bad_alloc, from the trace or
// the streams, passes through, after the group it cut short has ended (GroupEnd).
DecodeOutcome Decode(IDataStream& input, IDataStream& output, IDecodeTrace& trace);
