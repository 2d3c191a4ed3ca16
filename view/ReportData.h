#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tool/ITokenRows.h"
#include "tool/StreamSummary.h"

// What the report states about one decode beside the input it embeds. The page decodes the input
// itself and traces it as the tool does; the figures here, taken from the tool's own decoder and
// token rows, are what it checks its work against, so a page that went wrong says so.
namespace report_data {

// Multiplier of the trace's text hash.
inline constexpr std::uint32_t kTextHashBase = 0x01000193;

// A polynomial hash of text modulo 2^32: each byte c turns h into h * kTextHashBase + c. Unlike a
// running hash it joins: hash(a + b) = hash(a) * kTextHashBase^|b| + hash(b), so the page can
// hash a line it has seen before in one step.
class TextHash final {
 public:
  // Hashes text after what came before.
  void Add(std::string_view text) {
    for (const char ch : text) value_ = value_ * kTextHashBase + static_cast<unsigned char>(ch);
  }
  // The hash of everything added.
  std::uint32_t Value() const { return value_; }

 private:
  std::uint32_t value_ = 0;
};

// The 32-bit FNV-1a hash of bytes, by which the page checks the output it rebuilds.
std::uint32_t Fnv1a(const std::vector<std::uint8_t>& bytes);

// The figures of one decode: the stream's summary, as quorlex-info lists it, and what the page
// checks its own output and trace by.
struct Digest {
  // The sizes, the header, the counts of each kind and how the stream ends.
  StreamSummary summary;
  // The decoded bytes' FNV-1a hash.
  std::uint32_t outputHash = 2166136261u;
  // Trace lines, one per token row.
  std::int64_t items = 0;
  // References whose copy starts at a cell no byte was ever written to (a negative source), so
  // that they read zeros.
  std::int64_t zeroReferences = 0;
  // The trace as "debug.log" holds it, each line with its tabs and CR LF: its size and TextHash.
  std::int64_t traceBytes = 0;
  std::uint32_t traceHash = 0;
  // For a cut stream, the row of its "### EOF": its line, where the cut token starts in the
  // input, how many of its bytes were read, and the output bytes decoded before it.
  TokenRow cut = {};
};

// Decodes input in memory with the tool's decoder and token rows, keeping only the figures:
// memory stays that of the input, whatever the size of the output and of the trace. With
// endsAtHeader, input is the rest of a larger file from a stream's header on, and the stream ends
// at the token that completes its header's length (summary.compressedSize bytes of input); one
// cut with too few bytes for its next group has a cut row of no line, at the next line's number.
Digest DigestOf(const std::vector<std::uint8_t>& input, bool endsAtHeader = false);

}  // namespace report_data
