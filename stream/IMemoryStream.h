#pragma once

#include <cstdint>
#include <vector>

#include "stream/IDataStream.h"

// An IDataStream over bytes in memory: reads come from the bytes it holds, writes store at the
// offset and grow the bytes and the length as needed, so writing from offset 0 appends. A short
// transfer throws EOFException with the offset unmoved, as the file stream does.
class IMemoryStream final : public IDataStream {
 public:
  // Holds no bytes: a stream to write into.
  IMemoryStream() = default;
  // Holds bytes, at offset 0: a stream to read from.
  explicit IMemoryStream(std::vector<std::uint8_t> bytes);

  // Reads exactly length bytes at the offset, or throws EOFException with the offset unmoved.
  void ReadBuf(void* buf, std::uint32_t length) override;

  // Writes exactly length bytes at the offset, growing the bytes past the end (with zeros over a
  // gap that SetOffset left), or throws EOFException with the offset unmoved when the offset is
  // negative or beyond what the host can hold.
  void WriteBuf(const void* buf, std::uint32_t length) override;

  // Everything the stream holds.
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};
