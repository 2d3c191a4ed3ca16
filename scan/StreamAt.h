#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "scan/Evidence.h"
#include "scan/IRangeSource.h"

// A stream at an offset of a larger file: it starts at its 4-byte header and ends at the token
// that completes the header's length, whatever follows it.
namespace scan {

// How a stream at an offset ended.
enum class Ending {
  // The last token completed the header's length exactly.
  kComplete,
  // The last token, a reference, produced more bytes than the header left.
  kOvershoot,
  // The input ran out (or fewer than 9 bytes remained for a group) before the header's length.
  kCut,
};

// Where a stream at an offset ends.
struct StreamEnd {
  Ending ending = Ending::kCut;
  // The header: the decoded length it states (0 when the input holds no whole header).
  std::uint32_t header = 0;
  // Bytes from the header's first byte to the stream's last one: for kCut, all that was read.
  std::uint64_t inLength = 0;
  // Bytes the stream's tokens produced: the header's length for kComplete, more for kOvershoot,
  // fewer for kCut.
  std::uint64_t produced = 0;
};

// Receives decoded bytes in order, a piece at a time.
using ByteWriter = std::function<void(const std::uint8_t* bytes, std::size_t length)>;

// Decodes the stream whose header is at offset of source, reading no further than end (at most
// the source's size), and gives
// its bytes to write (when set) as they come; a group starts only while at least 9 bytes remain
// before end, as in the decoder. Throws what source or write throws.
StreamEnd DecodeStreamAt(IRangeSource& source, std::uint64_t offset, std::uint64_t end,
                         const ByteWriter& write = {});

}  // namespace scan
