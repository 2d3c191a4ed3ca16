#pragma once

#include <cstddef>
#include <cstdint>

// Where the bytes of a compressed stream come from, a piece at a time: a file, a pipe, a socket,
// memory. Nothing about its size is asked: the end is where Read returns 0.
class IChunkSource {
 public:
  IChunkSource() = default;
  IChunkSource(const IChunkSource&) = delete;
  IChunkSource& operator=(const IChunkSource&) = delete;
  virtual ~IChunkSource() = default;

  // Stores up to length (at least 1) of the next bytes in bytes and returns their count, 0 only
  // at the end; throws when reading fails: an IException, or the error of the layer it reads
  // from (a file's IFileError), which a decode over the source ends at and throws again, as it
  // was, once it has stopped.
  virtual std::size_t Read(std::uint8_t* bytes, std::size_t length) = 0;
};
