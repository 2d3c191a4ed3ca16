#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "scan/Evidence.h"
#include "scan/IRangeSource.h"

// Finding the streams inside a file: every offset of a byte range is weighed by the rule of
// Evidence.h, in chunks that any number of threads share, and the streams found are resolved in
// order, so that the rows are the same whatever the threads and the chunks.
namespace scan {

// How a scan works.
struct ScanOptions {
  // Streams that decode to fewer bytes are not reported; those of 128 bytes or more are weighed
  // all the same, to settle their overlaps with the streams reported.
  std::uint32_t minSize = 256;
  // Threads that weigh chunks at once; 0 for one per core.
  unsigned threads = 1;
  // Offsets per chunk (at least 1); a thread holds this many bytes and kLookahead more.
  std::size_t chunkSize = std::size_t{1} << 20;
};

// A stream found.
struct StreamRow {
  // Where its 4-byte header starts in the source.
  std::uint64_t offset = 0;
  // The header: its decoded length.
  std::uint32_t header = 0;
  // Bytes from the header's first byte to the stream's last one.
  std::uint64_t inLength = 0;
  // Its evidence, in 1/kUnitsPerBit bits.
  std::int64_t evidence = 0;
  // Its first decoded bytes, up to kPreviewBytes.
  std::uint8_t preview[kPreviewBytes] = {};
  std::size_t previewSize = 0;

  // The evidence in bits.
  double EvidenceBits() const { return static_cast<double>(evidence) / kUnitsPerBit; }
};

// Receives the rows of a scan, in the order of their offsets.
using RowSink = std::function<void(const StreamRow& row)>;

// Told how many of the range's bytes have been scanned and how many there are; called from the
// thread that called the scan.
using ScanProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Scans the offsets from begin to end of source (end at most the source's size) for streams that
// start and end there, reporting each that it keeps to onRow as soon as no later stream can
// change it. Of two streams found that overlap, which mostly read the same groups from some
// group on, the one with more evidence at the first group they share is kept (a stream read from
// inside another, or the bytes before a stream read as tokens that run on into it, has less
// there); two that share no group while both are weighed keep the earlier one unless the later
// has 64 bits more where the earlier ends. Streams too short to report take part too. So a stream
// is not reported again from inside itself, nor a reading from inside a short stream in the next
// one's place. Memory is bounded whatever the range's length. Throws what source or onRow throws,
// after every thread has stopped.
void ScanRange(IRangeSource& source, std::uint64_t begin, std::uint64_t end,
               const ScanOptions& options, const RowSink& onRow, const ScanProgress& progress = {});

// Scans size bytes in memory, returning every row.
std::vector<StreamRow> ScanBytes(const std::uint8_t* bytes, std::size_t size,
                                 const ScanOptions& options = {});

}  // namespace scan
