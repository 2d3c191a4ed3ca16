#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tool/IChunkSource.h"
#include "tool/ITokenRows.h"

// The token rows of a compressed stream, taken one at a time: the decoder runs a group ahead of
// the caller, so a stream of any length needs a bounded buffer and a few rows of memory.
class ITokenCursor final {
 public:
  // Where the stream a cursor reads ends.
  enum class End {
    // At the end of the input, as quorlex decodes a file.
    kInput,
    // At the token that completes the header's length, as a stream inside a larger file does.
    kHeaderLength,
  };

  // The rows of the size bytes at bytes, which outlive the cursor.
  ITokenCursor(const std::uint8_t* bytes, std::size_t size, End end = End::kInput);
  // The rows of what source supplies; source outlives the cursor.
  explicit ITokenCursor(IChunkSource& source, End end = End::kInput);
  ~ITokenCursor();
  ITokenCursor(const ITokenCursor&) = delete;
  ITokenCursor& operator=(const ITokenCursor&) = delete;

  // The next row, valid until the next call, or null after the last one (at once for an input
  // shorter than its header, which has none). Throws the source's IException when it fails; the
  // rows of the group it failed in are not given.
  const TokenRow* Next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Stores in text what "debug.log" holds after quorlex decodes the size bytes at bytes: each row's
// line with its tabs and a CR LF. False, with text empty, for an input shorter than its header,
// for which the log would hold the error message instead.
bool LogTextOf(const std::uint8_t* bytes, std::size_t size, std::string& text);
