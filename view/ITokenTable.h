#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// What a line of the trace stands for.
enum class ItemKind : std::uint8_t { kHeader, kGroup, kLiteral, kReference, kCut };

// How the compressed stream ends.
enum class StreamEnd : std::uint8_t {
  kShortHeader,  // the input is shorter than its 4-byte header: nothing was decoded
  kClean,        // the last group ends exactly at the end of the input
  kCut,          // the input ends inside the last group, which the trace ends with "### EOF"
  kTail,         // 1 to 8 bytes after the last group are too few for a group and are ignored
};

// How a decode that got past the header ends: cut inside a group, with unread bytes left after
// its last group, or cleanly.
inline StreamEnd EndOfDecode(bool cut, std::int64_t unread) {
  if (cut) return StreamEnd::kCut;
  return unread > 0 ? StreamEnd::kTail : StreamEnd::kClean;
}

// One line of the trace and where its item lies in the input and in the output.
struct TraceItem {
  ItemKind kind;
  // Input offset of the item's first byte; for a cut, of the token that could not be read.
  std::int64_t inputOffset;
  // Input bytes the item took: 4 for the header, 1 for flags and literals, 2 for references;
  // for a cut, the bytes of the cut token that were read.
  std::int32_t inputLength;
  // Output bytes produced before the item.
  std::int64_t outputOffset;
  // Bytes the item produces: 1 for a literal, 3 to 18 for a reference, 0 for the others.
  std::int32_t outputLength;
  // For a reference, how far back from the write position its copy starts, 1 to 4096: the copy
  // reads output bytes from outputOffset - distance on. 0 for every other item.
  std::int32_t distance;
  // The item's line in ITokenTable::Lines(): as "debug.log" has it, leading tabs included,
  // without the line end.
  std::uint32_t line;

  // First output offset a reference copies from; negative offsets are window cells that no byte
  // was ever written to, which read as zeros.
  std::int64_t SourceStart() const { return outputOffset - distance; }
  // Whether a reference copies bytes it produces itself, repeating them.
  bool Overlaps() const { return kind == ItemKind::kReference && distance < outputLength; }
  // How many of a reference's bytes come from never-written cells.
  std::int32_t ZeroCells() const;
};

// Every trace line of one decode, in order, with the stream's figures, all in memory: for callers
// that look items up at random. The report itself needs only a digest (view/ReportData.h).
class ITokenTable {
 public:
  // An empty table, of an empty input that has no header.
  ITokenTable() = default;

  // The items, one per trace line, in trace order.
  const std::vector<TraceItem>& Items() const { return items_; }
  // The distinct trace lines; each item names its own by index.
  const std::vector<std::string>& Lines() const { return lines_; }
  // The line of an item.
  const std::string& LineOf(const TraceItem& item) const { return lines_[item.line]; }

  // The header value; 0 when the input has none.
  std::uint32_t Header() const { return header_; }
  // Bytes of the input.
  std::int64_t InputSize() const { return inputSize_; }
  // Bytes of the decoded output.
  const std::vector<std::uint8_t>& Output() const { return output_; }
  // Flag bytes read.
  std::int64_t Groups() const { return groups_; }
  // Literal tokens.
  std::int64_t Literals() const { return literals_; }
  // Reference tokens.
  std::int64_t References() const { return references_; }
  // How the stream ends.
  StreamEnd End() const { return end_; }
  // Input bytes after the last group that were never read: nonzero for kTail only.
  std::int64_t TailBytes() const { return tailBytes_; }

  // Decodes input in memory with the tool's decoder and tabulates its trace.
  static ITokenTable Build(const std::vector<std::uint8_t>& input);

 private:
  class Builder;

  // Stores text as a line once and returns its index.
  std::uint32_t Intern(const std::string& text);

  std::vector<TraceItem> items_;
  std::vector<std::string> lines_;
  std::unordered_map<std::string, std::uint32_t> lineIndex_;
  std::uint32_t header_ = 0;
  std::int64_t inputSize_ = 0;
  std::vector<std::uint8_t> output_;
  std::int64_t groups_ = 0;
  std::int64_t literals_ = 0;
  std::int64_t references_ = 0;
  StreamEnd end_ = StreamEnd::kShortHeader;
  std::int64_t tailBytes_ = 0;
};
