#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tool/StreamSummary.h"

// The listing quorlex-info prints, as a table or JSON Lines. Each function appends to out; numbers
// are decimal, JSON strings escaped.
namespace info {

// The sums of a listing's rows.
struct ListingTotals {
  std::int64_t files = 0;
  // Files that do not pass.
  std::int64_t failing = 0;
  std::int64_t compressedSize = 0;
  // The declared sizes of the files that have a header, if any does.
  bool anyHeader = false;
  std::uint64_t declaredSize = 0;
  std::int64_t decodedSize = 0;
  std::int64_t groups = 0;
  std::int64_t literals = 0;
  std::int64_t references = 0;
};

// Adds summary to totals.
void AddToTotals(const StreamSummary& summary, ListingTotals& totals);

// The listing table's header line; with atOffset, of a listing of streams at an offset, whose
// first column is the offset.
void AppendListingHeader(std::string& out, bool atOffset = false);

// The listing table's line of file: its sizes, ratio, counts, ending ("clean", "cut at 0x1F3",
// "3 tail bytes" or "short header"), verdict ("ok" or "bad") and the file as QuotedName shows it;
// first the offset of the stream's header in the file, when one is given.
void AppendListingRow(const std::string& file, const StreamSummary& summary, std::string& out,
                      const std::uint64_t* offset = nullptr);

// The listing table's total line, of totals.files files.
void AppendListingTotal(const ListingTotals& totals, std::string& out, bool atOffset = false);

// The listing's JSON object of file on a line of its own: file, compressed_size, header (null
// when short), decoded_size, ratio (null for an empty input), groups, literals, references,
// end ("short", "clean", "cut" or "tail"), cut_offset (null unless cut), tail_bytes, ok and
// problem (null when ok). Without a file (null), the object has no "file" key; with an offset,
// of a stream inside a larger file, "offset" and "in_length" (compressed_size) follow "file".
void AppendListingJson(const std::string* file, const StreamSummary& summary, std::string& out,
                       const std::uint64_t* offset = nullptr);

// text as a JSON string, quotes included, in UTF-8 whatever text holds: quote, backslash and
// control characters escaped, well-formed UTF-8 as it is, and each other byte, 0x80 to 0xFF, as
// the escape \uDC80 to \uDCFF, the lone surrogate that Python's surrogateescape (os.fsdecode)
// makes of it.
void AppendJsonString(const std::string& text, std::string& out);

}  // namespace info
