#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A reference decoder for the evidence suites, written from the format's rules with plain numbers
// (window of 4096 zero bytes, first write at 4078, a group only while 9 bytes remain) rather than
// from the tool's code or shared constants, so a fault in either shows as a difference.
namespace evidence {

// What a trace line stands for.
enum class LineKind { kHeader, kGroup, kLiteral, kReference, kCut };

// One line the decoder must write to "debug.log", with how far decoding had got at that line.
struct TraceLine {
  // The line as it reaches the file, indentation included, line end excluded.
  std::string text;
  // What the line stands for.
  LineKind kind;
  // Input bytes consumed once the item of the line has been read.
  std::size_t inputEnd;
  // Output bytes produced once the item's bytes (for a token) have all been written.
  std::size_t outputEnd;
  // The copy length of a reference line, 0 for every other line.
  std::size_t referenceLength;

  // True for the lines of literals and references.
  bool IsToken() const { return kind == LineKind::kLiteral || kind == LineKind::kReference; }
};

// Everything decoding one input file leaves behind when every write succeeds.
struct Decoded {
  // True when the file is shorter than its 4-byte header; nothing else is then filled in.
  bool shortHeader = false;
  // The trace, in order; a group cut short by the end of the input ends in a kCut line.
  std::vector<TraceLine> lines;
  // The bytes produced.
  std::string output;
  // Input bytes consumed when decoding ends.
  std::size_t inputEnd = 0;
  // True when the input ended inside a group.
  bool cut = false;
};

// Decodes file (header and groups) by the format's rules.
Decoded DecodeModel(const std::string& file);

// The given lines as "debug.log" holds them: each ends in CR LF.
std::string Joined(const std::vector<TraceLine>& lines);

// What decoding must leave when the output accepts only its first `limit` bytes.
struct WriteLimited {
  // The trace: every line up to the token whose write failed, then the indented "### EOF".
  std::string trace;
  // The bytes that reached the output.
  std::string output;
  // True when some write failed, so decoding stopped after the failing token.
  bool failed = false;
  // Input bytes consumed when decoding stopped.
  std::size_t inputEnd = 0;
};

// Derives from a full decode what a decode whose output fails after `limit` bytes leaves.
WriteLimited WithWriteLimit(const Decoded& decoded, std::size_t limit);

}  // namespace evidence
