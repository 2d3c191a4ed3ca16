#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tool/IChunkSource.h"
#include "tool/StreamSummary.h"

// The differences of two compressed streams, aligned by output offset: output byte k of one
// stands beside output byte k of the other, and a token of one beside the token of the other that
// writes the same bytes. A change of one byte in what a packer packs changes a few tokens, which
// shift the group boundaries and the input offsets of every token after them; a line diff of the
// two traces then differs on every flag byte's line, where these differences name the few tokens.

// What a difference is.
enum class DiffKind : std::uint8_t {
  kHeader,  // the headers differ: the lengths the streams declare (or one stream has none)
  kTokens,  // a run of tokens that the other stream does not have at the same output offsets
  kOutput,  // a run of tokens that both streams have, whose output differs: copies of changed bytes
  kEnd,     // the streams end differently: one is cut, has a tail, or the two cut or tails differ
};

// The name of kind in a table: "header", "tokens", "output" or "end".
const char* DiffKindName(DiffKind kind);

// One stream's part of a difference.
struct DiffSide {
  // The lines of "debug.log" it covers, first to last, from 1: a run of tokens with the flag
  // bytes between them; for kHeader the header's line, for kEnd the "### EOF" of a cut stream.
  // Both 0 when this stream has no line in it (its output ended before, or it has no header).
  std::uint64_t firstLine = 0;
  std::uint64_t lastLine = 0;
  // The tokens in it.
  std::int64_t tokens = 0;
  // Its input bytes, [inOffset, inOffset + inLength): for kEnd, those of the cut token that were
  // read, or the tail's.
  std::int64_t inOffset = 0;
  std::int64_t inLength = 0;
  // Its output bytes, [outOffset, outOffset + outLength), with the difference's outOffset.
  std::int64_t outLength = 0;
  // The token after it in this stream: its input offset and its place in its group, 0 to 7; -1
  // for both where none follows. After a kTokens run the next token is one both streams have, so
  // the two sides' nextIn and nextSlot tell how far the rest of the stream moved in the input and
  // in its groups.
  std::int64_t nextIn = -1;
  std::int32_t nextSlot = -1;
};

// One difference of two streams, a and b.
struct StreamDifference {
  DiffKind kind = DiffKind::kTokens;
  // The output offset where it starts, the same in both streams.
  std::int64_t outOffset = 0;
  // Output bytes in it that both streams have and that differ, and the first of them; 0 and -1
  // when there is none, as where the tokens differ but write the same bytes.
  std::int64_t changedBytes = 0;
  std::int64_t firstChanged = -1;
  DiffSide a;
  DiffSide b;
};

// What two streams and their differences add up to.
struct DiffSummary {
  // Each stream's figures, as a listing gives them.
  StreamSummary a;
  StreamSummary b;
  // The first output offset at which the outputs differ (a byte that differs, or the end of the
  // shorter output); -1 when the outputs are the same.
  std::int64_t firstChanged = -1;
  // The output bytes that both streams have and that differ.
  std::int64_t changedBytes = 0;
  // Differences of each kind, in DiffKind's order.
  std::int64_t differences[4] = {};
  // Tokens of each stream in kTokens differences.
  std::int64_t aTokens = 0;
  std::int64_t bTokens = 0;

  // Every difference of every kind.
  std::int64_t Total() const {
    return differences[0] + differences[1] + differences[2] + differences[3];
  }
};

// The differences of two streams, one at a time, in order of output offset (a kHeader first, a
// kEnd last). Both streams are decoded side by side, a group ahead of the caller at most, so that
// whatever their length the comparison holds two windows of 4 KiB, two read buffers of 128 KiB
// (none for bytes in memory), the rows and output of one group of each stream and the difference
// under way: each difference is given as soon as it ends.
class IStreamDiff final {
 public:
  // The differences of the size bytes at a and the size bytes at b, which outlive the diff.
  IStreamDiff(const std::uint8_t* a, std::size_t aSize, const std::uint8_t* b, std::size_t bSize);
  // The differences of what two sources supply; both outlive the diff.
  IStreamDiff(IChunkSource& a, IChunkSource& b);
  ~IStreamDiff();
  IStreamDiff(const IStreamDiff&) = delete;
  IStreamDiff& operator=(const IStreamDiff&) = delete;

  // The next difference, valid until the next call, or null after the last. Throws a source's
  // IException when it fails.
  const StreamDifference* Next();

  // The figures of both streams and of the differences given so far: whole once Next has
  // returned null.
  const DiffSummary& Summary() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Takes the differences of DiffStreams, one at a time.
class IDifferenceSink {
 public:
  IDifferenceSink() = default;
  IDifferenceSink(const IDifferenceSink&) = delete;
  IDifferenceSink& operator=(const IDifferenceSink&) = delete;
  virtual ~IDifferenceSink() = default;

  // The next difference; it is valid only during the call.
  virtual void Difference(const StreamDifference& difference) = 0;
};

// Passes every difference of the streams that a and b supply to sink, in order, and returns the
// summary. Throws a source's IException when it fails.
DiffSummary DiffStreams(IChunkSource& a, IChunkSource& b, IDifferenceSink& sink);
