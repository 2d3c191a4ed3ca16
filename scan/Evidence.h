#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The scanner's rule: how much a stream that starts at some offset looks like a real encoder's
// output rather than any bytes, in bits of evidence (docs/scan.md says why each term holds). The
// weighing of one offset reads only that offset's bytes up to the end of its range, so offsets
// can be weighed in any order, on any thread, with the same result.
namespace scan {

// Score units per bit of evidence: scores are integers, the same on every host.
inline constexpr std::int32_t kUnitsPerBit = 64;

// Evidence a stream needs at its end, in bits: bytes drawn at random reach it at one offset in
// 2^64, and the filler of code and records, far likelier to, stays below it.
inline constexpr std::int32_t kThresholdBits = 64;

// The threshold in score units.
inline constexpr std::int64_t kThresholdUnits = std::int64_t{kThresholdBits} * kUnitsPerBit;

// Evidence that a stream ending below the threshold must have reached at some token, in score
// units: bytes drawn at random reach it at any token of an offset in 2^128, and the filler of
// code and records, which reaches 60 to 85 bits so, stays well below it.
inline constexpr std::int64_t kPeakThresholdUnits = std::int64_t{128} * kUnitsPerBit;

// The weighing of an offset stops, rejecting it, as soon as its evidence falls below this.
inline constexpr std::int32_t kFloorBits = -6;

// Output bytes weighed token by token: the start of a stream, while its window fills, where the
// cells a copy reads tell a real encoder from any bytes. Past them a stream is decoded to its
// end, held to the rules that no stream breaks (kOvershoot, kCut), but no longer scored: late
// tokens of a real stream and of any bytes read alike.
inline constexpr std::uint64_t kWeighedBytes = 4000;

// Bytes after an offset that a scan keeps in memory; a stream that goes on past them is read on
// from the source.
inline constexpr std::size_t kLookahead = std::size_t{64} << 10;

// Decoded bytes kept of a stream's start, for its preview.
inline constexpr std::size_t kPreviewBytes = 32;

// What the weighing of an offset found.
enum class Verdict {
  // Evidence enough, and the stream ends exactly at its header's length.
  kStream,
  // The header states fewer bytes than the minimum size.
  kBelowMinimum,
  // The rest of the range cannot produce as many bytes as the header states.
  kUnproducible,
  // A reference produces more bytes than the header leaves.
  kOvershoot,
  // The input runs out before the header's length is reached.
  kCut,
  // Two copies of never-written zeros in a row, at most 18 long, where one copy would do.
  kOneCopyWouldDo,
  // The evidence fell below the floor.
  kBelowFloor,
  // The stream ends with too little evidence.
  kBelowThreshold,
  // The weighing reached the input offset it was asked to stop at (IWeigher::Weigh's until).
  kReached,
};

// The name of a verdict, for tests and benchmarks.
const char* VerdictName(Verdict verdict);

// The weighing of one offset.
struct Weighing {
  Verdict verdict = Verdict::kBelowMinimum;
  // The evidence in 1/kUnitsPerBit bits when the weighing stopped; for a kStream that ends below
  // kThresholdUnits, the most it reached, which decided.
  std::int64_t score = 0;
  // The header: the decoded length it states.
  std::uint32_t header = 0;
  // Input bytes read from the offset, header included: for kStream its in_length.
  std::uint64_t consumed = 0;
  // Output bytes the tokens produced.
  std::uint64_t produced = 0;
  // The first decoded bytes, up to kPreviewBytes.
  std::uint8_t preview[kPreviewBytes] = {};
  std::size_t previewSize = 0;
};

// The groups a weighing passes, for telling whether two streams that overlap read the same
// groups: the input offset of each group's flag byte, from the offset the weighing started at,
// and the evidence when it was reached.
struct GroupLog {
  // Groups before this offset are not logged.
  std::uint64_t from = 0;
  // The weighing stops (kReached) once it has logged this many.
  std::size_t limit = 0;
  std::vector<std::uint64_t> starts;
  std::vector<std::int64_t> scores;
  // The output bytes produced when it was reached.
  std::vector<std::uint64_t> produced;
};

// The most output bytes that inputBytes bytes of groups can produce: 144 for every 17 (a flag
// byte and eight references of 18), at most 9 for each byte left over.
// Inline: the scan asks it at nearly every offset of a range shorter than 507 MB.
inline std::uint64_t MaxProduced(std::uint64_t inputBytes) {
  return inputBytes / 17 * 144 + inputBytes % 17 * 9;
}

}  // namespace scan
