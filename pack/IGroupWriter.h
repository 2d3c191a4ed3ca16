// The output: tokens gathered into groups behind their flag byte, the header written once the
// length is known, and the shapes a stream may end in. It is apart from the parse, which chooses
// the tokens, and from the passes, which may write a stream twice, so that every packed byte is
// laid out here and only here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "format/LzssFormat.h"
#include "pack/IPackSink.h"

namespace pack {

// Packed bytes and the group being filled; the token count so far decides the shape of the end.
class IGroupWriter final {
 public:
  // Writes to sink, which outlives the writer. The length is known at the end only; the header's
  // place is kept until then, and the first group's flag byte follows it.
  explicit IGroupWriter(IPackSink& sink)
      : sink_(sink), used_(lzss::kHeaderSize + 1), flagAt_(lzss::kHeaderSize) {}

  // Adds a literal token of the byte `byte`.
  void Literal(std::uint8_t byte) {
    flags_ |= 1u << count_;
    buffer_[used_++] = byte;
    Next();
  }

  // Adds a reference of length bytes at input offset `offset` copying from distance bytes back.
  void Reference(std::uint64_t offset, std::uint64_t distance, std::uint64_t length) {
    constexpr std::uint64_t kMask = lzss::kWindowMask;
    // The decoder stores byte i at kWindowStart + i, so the source sits `distance` before.
    const auto position = static_cast<int>(
        (lzss::kWindowStart + (offset & kMask) + lzss::kWindowSize - distance) & kMask);
    Reference(lzss::ReferenceFirstByte(position),
              lzss::ReferenceSecondByte(position, static_cast<int>(length)));
  }

  // Adds a reference token of the bytes b1 and b2.
  void Reference(std::uint8_t b1, std::uint8_t b2) {
    buffer_[used_++] = b1;
    buffer_[used_++] = b2;
    Next();
  }

  // Adds whole groups as they are, flag bytes and tokens, with no group open.
  void Groups(const std::uint8_t* bytes, std::size_t length);

  // Tokens in the group being filled.
  std::size_t Open() const { return count_; }

  // The offset in the stream of the flag byte of the group being filled.
  std::uint64_t GroupAt() const { return written_ + flagAt_; }

  // Ends the stream after the tokens so far: with nothing more when they fill whole groups, with
  // the first byte of a reference when cut, else (for a pass that is read back) as they are.
  void Finish(std::uint64_t length, bool cut);

 private:
  // Packed bytes gathered before they go to the sink.
  static constexpr std::size_t kWriteChunk = std::size_t{64} << 10;
  static constexpr std::size_t kGroup = lzss::kTokensPerGroup;

  // Closes the group once it holds eight tokens, and opens the next.
  void Next() {
    if (++count_ < kGroup) return;
    buffer_[flagAt_] = static_cast<std::uint8_t>(flags_);
    count_ = 0;
    flags_ = 0;
    if (used_ >= kWriteChunk) Flush();
    flagAt_ = used_++;
  }

  // Writes out the bytes gathered.
  void Flush();

  IPackSink& sink_;
  // Room for a chunk and the group that passes it.
  std::array<std::uint8_t, kWriteChunk + 1 + 2 * kGroup> buffer_{};
  std::size_t used_ = 0;
  // Bytes already gone to the sink.
  std::uint64_t written_ = 0;
  // Where the open group's flag byte goes.
  std::size_t flagAt_ = 0;
  std::size_t count_ = 0;
  unsigned flags_ = 0;
};

}  // namespace pack
