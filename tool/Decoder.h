#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Decodes the size bytes at bytes into output, replacing what it held, as Decode would into an
// output that takes every byte; kShortHeader leaves output empty. Nothing is traced, and the
// reads and writes are inline, so this is the fast way to the bytes alone.
DecodeOutcome DecodeBytes(const std::uint8_t* bytes, std::size_t size,
                          std::vector<std::uint8_t>& output);
