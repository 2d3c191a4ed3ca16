#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "format/LzssFormat.h"
#include "tool/IChunkSource.h"

namespace pack {

// The input bytes a matching pass holds, by history position: a window of zeros that stands
// before the input, so input byte i is at position i + the window size, then the bytes read, of
// which those before a position the pass no longer needs are let go.
class IInputHistory final {
 public:
  // Bytes read at a time.
  static constexpr std::size_t kReadChunk = std::size_t{64} << 10;

  // Room for the window, `pending` bytes more that the pass holds, a longest reference past them
  // and one read.
  // Left unset but for the window: only the bytes read and the window's zeros are ever looked at,
  // and a short input touches few of the pages, so make_unique, which clears every byte, is not
  // used.
  explicit IInputHistory(std::size_t pending)
      // NOLINTNEXTLINE(modernize-make-unique)
      : bytes_(new std::uint8_t[lzss::kWindowSize + pending + lzss::kMaxMatch + kReadChunk]) {
    std::fill_n(bytes_.get(), lzss::kWindowSize, std::uint8_t{0});
  }

  // Reads the next chunk of input after the bytes held and returns its size; 0 at the input's
  // end, which Ended() tells from then on.
  std::size_t Read(IChunkSource& input) {
    const std::size_t got = input.Read(bytes_.get() + size_, kReadChunk);
    size_ += got;
    if (got == 0) ended_ = true;
    return got;
  }

  // The bytes held, from position Base() on.
  const std::uint8_t* Bytes() const { return bytes_.get(); }
  std::uint64_t Base() const { return base_; }
  // One past the last position held.
  std::uint64_t End() const { return base_ + size_; }
  // The bytes from position on.
  const std::uint8_t* From(std::uint64_t position) const {
    return bytes_.get() + static_cast<std::size_t>(position - base_);
  }
  // Whether the input has ended.
  bool Ended() const { return ended_; }

  // Lets go of the bytes before position.
  void Forget(std::uint64_t position) {
    const auto gone = static_cast<std::size_t>(position - base_);
    std::memmove(bytes_.get(), bytes_.get() + gone, size_ - gone);
    size_ -= gone;
    base_ = position;
  }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = lzss::kWindowSize;
  std::uint64_t base_ = 0;
  bool ended_ = false;
};

}  // namespace pack
