#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

// The reference decoder of the tests and fuzz targets, written from the format's rules with plain
// numbers (window of 4096 zero bytes, first write at 4078, a group only while 9 bytes remain)
// rather than from the tool's code or shared constants, so a fault in either shows as a
// difference. It needs nothing but the standard library, so the fuzz targets build it too.
namespace testing_support {

// What a trace line stands for.
enum class LineKind {
  kHeader,     // the header's value
  kGroup,      // a flag byte, with its position
  kLiteral,    // a literal token
  kReference,  // a reference token
  kEof,        // the indented "### EOF" that ends a cut group or a failed write
};

// The kind's name as the token table and the Python module call it: header, flags, literal,
// reference or eof.
const char* KindName(LineKind kind);

// One line the decoder must write to "debug.log", with how far decoding had got at that line.
struct TraceLine {
  // The line as it reaches the file, indentation included, line end excluded.
  std::string text;
  // What the line stands for.
  LineKind kind;
  // Input bytes consumed once the item of the line has been read.
  std::size_t inputEnd;
  // Output bytes once the item's bytes (for a token) are all written, or would be for the token
  // whose write fails.
  std::size_t outputEnd;
  // The copy length of a reference line, 0 for every other line.
  std::size_t referenceLength;

  // True for the lines of literals and references.
  bool IsToken() const { return kind == LineKind::kLiteral || kind == LineKind::kReference; }
};

// An output that takes every byte.
constexpr std::size_t kNoWriteLimit = std::numeric_limits<std::size_t>::max();

// Everything decoding one input file leaves behind.
struct Decoded {
  // True when the file is shorter than its 4-byte header; nothing else is then filled in.
  bool shortHeader = false;
  // The trace, in order; a group cut short by the end of the input, or by a failed write, ends in
  // a kEof line.
  std::vector<TraceLine> lines;
  // The bytes that reached the output.
  std::string output;
  // Input bytes consumed when decoding ends.
  std::size_t inputEnd = 0;
  // True when the input ended inside a group.
  bool cut = false;
  // True when a write failed, so decoding stopped after the failing token.
  bool writeFailed = false;

  // The lines as "debug.log" holds them: each ends in CR LF.
  std::string Trace() const;
};

// Decodes file (header and groups) by the format's rules into an output that refuses every byte
// past its first writeLimit.
Decoded DecodeModel(const std::string& file, std::size_t writeLimit = kNoWriteLimit);

}  // namespace testing_support
