/*
 * Keeps a packed stream in one growing vector, whose size marks the end for appending and reading
 * back.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pack/IPackSink.h"

namespace pack {

// A packed file held in memory.
class IMemorySink : public IPackSink {
 public:
  void Append(const std::uint8_t* bytes, std::size_t length) override {
    bytes_.insert(bytes_.end(), bytes, bytes + length);
  }

  void Overwrite(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length) override {
    // Nothing here checks or grows the vector, so the range must already be appended;
    // IGroupWriter::Finish flushes before rewriting the header.
    std::copy_n(bytes, length, bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t length) override {
    // Also keeps the unsigned subtraction below from wrapping.
    if (offset >= bytes_.size()) return 0;
    // With 10 bytes held, offset 8 and length 5 give 2.
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes_.size() - offset));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, bytes);
    return count;
  }

  // Everything appended, as rewritten since.
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace pack
