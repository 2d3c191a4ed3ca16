#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tool/IChunkSource.h"

// How a compressed stream ends.
enum class StreamEnding : std::uint8_t {
  kShortHeader,  // shorter than its 4-byte header: nothing is decoded
  kClean,        // the last group ends exactly at the end of the input (or there is none)
  kCut,          // the input ends inside a group, which the trace ends with "### EOF"
  kTail,         // 1 to 8 bytes after the last group are too few for a group and are ignored
};

// What decoding a compressed stream gives, without the bytes: the figures of a listing.
struct StreamSummary {
  // Bytes of the input.
  std::int64_t compressedSize = 0;
  // The header's value, the length the stream declares; none for kShortHeader.
  bool hasHeader = false;
  std::uint32_t header = 0;
  // Bytes the stream decodes to.
  std::int64_t decodedSize = 0;
  // Flag bytes, literals and references read.
  std::int64_t groups = 0;
  std::int64_t literals = 0;
  std::int64_t references = 0;
  StreamEnding ending = StreamEnding::kShortHeader;
  // For kCut, the input offset where the token that could not be read whole begins.
  std::int64_t cutOffset = 0;
  // For kTail, the bytes never read.
  std::int64_t tailBytes = 0;

  // Whether the stream decodes to exactly the length its header declares.
  bool Passes() const { return hasHeader && static_cast<std::uint64_t>(decodedSize) == header; }
};

// The name of ending in a listing: "short", "clean", "cut" or "tail".
const char* StreamEndingName(StreamEnding ending);

// What is wrong with a stream that does not pass, in words ("decoded 741 bytes, header says
// 538976288", with "; ends inside a group at input offset 0x1F3" when it is cut, or "shorter than
// its 4-byte header"); empty for one that passes.
std::string StreamProblem(const StreamSummary& summary);

// decoded over compressed, the ratio of a listing, with three decimals rounded half up ("0.714"),
// the same on every host; "-" when compressed is 0.
std::string RatioText(std::int64_t decoded, std::int64_t compressed);

// Decodes what source supplies, holding a bounded buffer whatever its length, and sums it up.
// Throws the source's IException when it fails.
StreamSummary SummarizeStream(IChunkSource& source);

// Decodes the size bytes at bytes and sums them up.
StreamSummary SummarizeBytes(const std::uint8_t* bytes, std::size_t size);

// Sums up the stream whose header is the first bytes source supplies, as a stream inside a
// larger file: it ends at the token that completes its header's length (compressedSize is then
// the bytes up to that token's last, and the ending kClean), whatever follows; one whose input
// runs out first, inside a group or with fewer than 9 bytes for the next, is kCut there, with
// compressedSize all that remained. Offsets count from the header's first byte. Throws as
// SummarizeStream does.
StreamSummary SummarizeStreamAt(IChunkSource& source);

// The same for the stream whose header is the first of the size bytes at bytes.
StreamSummary SummarizeBytesAt(const std::uint8_t* bytes, std::size_t size);
