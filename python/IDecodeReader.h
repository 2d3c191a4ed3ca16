#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "python/IModuleInput.h"

// The bytes an input decodes to, a piece at a time, as quorlex.open() reads them: the decoder runs
// a group at a time straight into the caller's buffer, and keeps the little of a group that did
// not fit for the next read. It holds the input's buffer, the window and one group's output,
// whatever the stream's length.
class IDecodeReader final {
 public:
  // Decodes what input supplies, to its header's length for a stream at an offset; input
  // outlives the reader.
  explicit IDecodeReader(IModuleInput& input);
  ~IDecodeReader();
  IDecodeReader(const IDecodeReader&) = delete;
  IDecodeReader& operator=(const IDecodeReader&) = delete;
  IDecodeReader(IDecodeReader&&) = delete;
  IDecodeReader& operator=(IDecodeReader&&) = delete;

  // Stores up to capacity of the next decoded bytes in bytes and returns their count, 0 only at
  // the end: when the stream has ended, when the input was shorter than its header
  // (ShortHeader), or when the input failed (the input's Failed), whose bytes of this call are
  // then dropped. Runs without the GIL, as the input's reads allow.
  std::size_t Read(std::uint8_t* bytes, std::size_t capacity);

  // Whether the input ended before its 4-byte header did.
  bool ShortHeader() const;

  // Decoded bytes given so far.
  std::int64_t Position() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
