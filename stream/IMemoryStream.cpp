#include "stream/IMemoryStream.h"

#include <cstdint>
#include <cstring>
#include <utility>

IMemoryStream::IMemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
  streamLength = static_cast<std::int64_t>(bytes_.size());
}

void IMemoryStream::ReadBuf(void* buf, std::uint32_t length) {
  // An offset that an unchecked Skip sent anywhere is only compared, never added to.
  if (streamOffset < 0 || streamOffset > streamLength || streamLength - streamOffset < length) {
    throw EOFException(__FILE__, __LINE__, "IMemoryStream::ReadBuf: hit eof");
  }
  if (length != 0) std::memcpy(buf, bytes_.data() + streamOffset, length);
  streamOffset += length;
}

void IMemoryStream::WriteBuf(const void* buf, std::uint32_t length) {
  // A 32-bit host cannot hold every offset a 64-bit one can.
  if (streamOffset < 0 || static_cast<std::uint64_t>(streamOffset) + length > bytes_.max_size()) {
    throw EOFException(__FILE__, __LINE__, "IMemoryStream::WriteBuf: offset out of reach");
  }
  const auto start = static_cast<std::size_t>(streamOffset);
  if (bytes_.size() < start + length) bytes_.resize(start + length);
  if (length != 0) std::memcpy(bytes_.data() + start, buf, length);
  streamOffset += length;
  streamLength = static_cast<std::int64_t>(bytes_.size());
}
