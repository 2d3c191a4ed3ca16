#include "pack/IGroupWriter.h"

#include <algorithm>

#include "stream/ByteOrder.h"

namespace pack {

void IGroupWriter::Groups(const std::uint8_t* bytes, std::size_t length) {
  // The open group's flag byte is reserved; whole groups go in its place.
  --used_;
  while (length > 0) {
    const std::size_t room = std::min(length, kWriteChunk - std::min(used_, kWriteChunk));
    std::copy_n(bytes, room, buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += room;
    bytes += room;
    length -= room;
    if (used_ >= kWriteChunk) Flush();
  }
  flagAt_ = used_++;
}

void IGroupWriter::Finish(std::uint64_t length, bool cut) {
  if (count_ > 0) {
    if (cut) buffer_[used_++] = 0;
    buffer_[flagAt_] = static_cast<std::uint8_t>(flags_);
  } else {
    // No group is open: its reserved flag byte goes.
    --used_;
  }
  Flush();
  std::uint8_t header[lzss::kHeaderSize];
  byte_order::StoreLittle(static_cast<std::uint32_t>(length), header);
  sink_.Overwrite(0, header, sizeof header);
}

void IGroupWriter::Flush() {
  if (used_ > 0) sink_.Append(buffer_.data(), used_);
  written_ += used_;
  used_ = 0;
}

}  // namespace pack
