#pragma once

#include <cstddef>
#include <cstdint>

namespace pack {

// Where a packed file is written: appended to, its first bytes rewritten once the length is
// known, and read back when a later pass (the retry, the fix-up) works from it.
class IPackSink {
 public:
  IPackSink() = default;
  IPackSink(const IPackSink&) = delete;
  IPackSink& operator=(const IPackSink&) = delete;
  IPackSink(IPackSink&&) = delete;
  IPackSink& operator=(IPackSink&&) = delete;
  virtual ~IPackSink() = default;

  // Appends length bytes at the end; throws IException when they cannot all be stored.
  virtual void Append(const std::uint8_t* bytes, std::size_t length) = 0;

  // Replaces length bytes from offset on, all of them appended before; throws IException when
  // that fails.
  virtual void Overwrite(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length) = 0;

  // Stores up to length bytes from offset on and returns their count, 0 at the end; throws
  // IException when reading fails.
  virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t length) = 0;
};

}  // namespace pack
