#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/IRangeSource.h"

// Bytes held in memory, read as a range source; the bytes outlive it and do not change.
class IMemoryRange final : public IRangeSource {
 public:
  // Reads the size bytes at bytes.
  IMemoryRange(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t length) override {
    if (offset >= size_) return 0;
    const std::size_t count =
        std::min<std::size_t>(length, size_ - static_cast<std::size_t>(offset));
    if (count != 0) std::memcpy(bytes, bytes_ + offset, count);
    return count;
  }

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
};
