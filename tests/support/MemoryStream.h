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
  explicit MemoryStream(const std::string& initial = {},
                        std::int64_t writeLimit = std::numeric_limits<std::int64_t>::max())
      : data_(initial.begin(), initial.end()), writeLimit_(writeLimit) {
    streamLength = static_cast<std::int64_t>(data_.size());
  }

  // Reads exactly length bytes at the offset, or throws with the offset unmoved; any offset,
  // however far a Skip has sent it, is only compared, never added to.
  void ReadBuf(void* buf, std::uint32_t length) override {
    if (!Within(static_cast<std::int64_t>(data_.size()), length)) {
      throw EOFException(__FILE__, __LINE__, "MemoryStream::ReadBuf: hit eof");
    }
    if (length != 0) std::memcpy(buf, data_.data() + streamOffset, length);
    streamOffset += length;
  }

  // Writes exactly length bytes at the offset, growing the data but not the length, or throws
  // with the offset unmoved when they would pass the write limit.
  void WriteBuf(const void* buf, std::uint32_t length) override {
    if (!Within(writeLimit_, length)) {
      throw EOFException(__FILE__, __LINE__, "MemoryStream::WriteBuf: write error");
    }
    const auto end = static_cast<std::size_t>(streamOffset + length);
    if (data_.size() < end) data_.resize(end);
    if (length != 0) std::memcpy(data_.data() + streamOffset, buf, length);
    streamOffset += length;
  }

  // Stores offset, unchecked.
  void SetOffset(std::int64_t offset) override { streamOffset = offset; }

  // Turns byte reversal of the typed operations on or off.
  void SetSwapBytes(bool swap) { swapBytes = swap; }

  // Everything the stream holds now.
  std::string Bytes() const { return std::string(data_.begin(), data_.end()); }

 private:
  // Whether length bytes from the offset end at or before end.
  bool Within(std::int64_t end, std::uint32_t length) const {
    return streamOffset >= 0 && streamOffset <= end && end - streamOffset >= length;
  }

  std::vector<std::uint8_t> data_;
  std::int64_t writeLimit_;
};

}  // namespace testing_support
