#pragma once

#include <cstddef>
#include <cstdint>

// Where a scan reads its bytes: any offset, in any order, from any thread at once, so that the
// scan can split a file across threads and read ahead of a chunk without holding the file.
class IRangeSource {
 public:
  IRangeSource() = default;
  IRangeSource(const IRangeSource&) = delete;
  IRangeSource& operator=(const IRangeSource&) = delete;
  virtual ~IRangeSource() = default;

  // Stores up to length of the bytes from offset on in bytes and returns their count, fewer only
  // at the end of the source (0 at or past it); safe to call from several threads at once; throws
  // IException when reading fails.
  virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t length) = 0;
};
