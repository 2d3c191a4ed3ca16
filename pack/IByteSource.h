#pragma once

#include <cstddef>
#include <cstdint>

namespace pack {

// A sequence of bytes read once from the start, such as a file, a pipe or a buffer.
class IByteSource {
 public:
  IByteSource() = default;
  IByteSource(const IByteSource&) = delete;
  IByteSource& operator=(const IByteSource&) = delete;
  IByteSource(IByteSource&&) = delete;
  IByteSource& operator=(IByteSource&&) = delete;
  virtual ~IByteSource() = default;

  // Stores up to length bytes, the next ones in order, and returns their count, 0 only at the
  // end; throws IException when reading fails.
  virtual std::size_t Read(std::uint8_t* bytes, std::size_t length) = 0;
};

}  // namespace pack
