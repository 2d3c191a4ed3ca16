// Fuzz target for the scanner: any bytes are scanned whole on one thread and in small chunks on
// two, which must give the same rows; every row must be a stream that decodes, at its offset, to
// exactly its header's length, ending where the row says, inside the input; rows come in order
// and never overlap.
//
// Layout: byte 0 picks the minimum size (its low two bits: 16, 64, 256 or 1024) and the chunk
// size of the second scan (its high six bits, plus one, times 37); the rest is scanned.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "scan/IMemoryRange.h"
#include "scan/Scan.h"
#include "scan/StreamAt.h"

namespace {

std::string Rows(const std::vector<scan::StreamRow>& rows) {
  std::string text;
  for (const scan::StreamRow& row : rows) {
    text += std::to_string(row.offset) + ' ' + std::to_string(row.inLength) + ' ' +
            std::to_string(row.header) + ' ' + std::to_string(row.evidence) + ';';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::uint32_t kMinSizes[] = {16, 64, 256, 1024};
  const std::uint8_t control = data[0];
  const std::uint8_t* const bytes = data + 1;
  const std::size_t length = size - 1;
  scan::ScanOptions whole;
  whole.minSize = kMinSizes[control & 3];
  whole.chunkSize = length + 1;
  const std::vector<scan::StreamRow> rows = scan::ScanBytes(bytes, length, whole);

  scan::ScanOptions split = whole;
  split.threads = 2;
  split.chunkSize = (static_cast<std::size_t>(control >> 2) + 1) * 37;
  FUZZ_CHECK(Rows(scan::ScanBytes(bytes, length, split)) == Rows(rows));

  IMemoryRange source(bytes, length);
  std::uint64_t previousEnd = 0;
  for (const scan::StreamRow& row : rows) {
    FUZZ_CHECK(row.offset >= previousEnd);
    FUZZ_CHECK(row.header >= whole.minSize);
    FUZZ_CHECK(row.evidence >= scan::kThresholdUnits);
    FUZZ_CHECK(row.offset + row.inLength <= length);
    std::vector<std::uint8_t> decoded;
    const scan::StreamEnd end = scan::DecodeStreamAt(
        source, row.offset, length,
        [&](const std::uint8_t* b, std::size_t n) { decoded.insert(decoded.end(), b, b + n); });
    FUZZ_CHECK(end.ending == scan::Ending::kComplete);
    FUZZ_CHECK(end.header == row.header);
    FUZZ_CHECK(end.produced == row.header);
    FUZZ_CHECK(decoded.size() == row.header);
    FUZZ_CHECK(end.inLength == row.inLength);
    FUZZ_CHECK(row.previewSize == std::min<std::size_t>(row.header, scan::kPreviewBytes));
    FUZZ_CHECK(std::equal(row.preview, row.preview + row.previewSize, decoded.begin()));
    previousEnd = row.offset + row.inLength;
  }
  return 0;
}
