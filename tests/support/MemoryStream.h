#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "stream/IDataStream.h"

namespace testing_support {

// An IDataStream over bytes in memory that behaves like a file stream: the length is that of the
// initial data, writes never change it, and a short transfer throws with the offset unmoved.
// Writes that would pass writeLimit bytes of the data fail, like a full disk.
class MemoryStream : public IDataStream {
 public:
  explicit MemoryStream(std::string initial = {},
                        std::int64_t writeLimit = std::numeric_limits<std::int64_t>::max())
      : data_(initial.begin(), initial.end()), writeLimit_(writeLimit) {
    streamLength = static_cast<std::int64_t>(data_.size());
  }

  void ReadBuf(void* buf, std::uint32_t length) override {
    if (streamOffset < 0 || streamOffset + length > static_cast<std::int64_t>(data_.size())) {
      throw EOFException(__FILE__, __LINE__, "MemoryStream::ReadBuf: hit eof");
    }
    if (length != 0) std::memcpy(buf, data_.data() + streamOffset, length);
    streamOffset += length;
  }

  void WriteBuf(const void* buf, std::uint32_t length) override {
    if (streamOffset < 0 || streamOffset + length > writeLimit_) {
      throw EOFException(__FILE__, __LINE__, "MemoryStream::WriteBuf: write error");
    }
    const auto end = static_cast<std::size_t>(streamOffset + length);
    if (data_.size() < end) data_.resize(end);
    if (length != 0) std::memcpy(data_.data() + streamOffset, buf, length);
    streamOffset += length;
  }

  void SetOffset(std::int64_t offset) override { streamOffset = offset; }

  // Turns byte reversal of the typed operations on or off.
  void SetSwapBytes(bool swap) { swapBytes = swap; }

  // Everything the stream holds now.
  std::string Bytes() const { return std::string(data_.begin(), data_.end()); }

 private:
  std::vector<std::uint8_t> data_;
  std::int64_t writeLimit_;
};

}  // namespace testing_support
