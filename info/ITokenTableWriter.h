#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tool/ITokenRows.h"

namespace info {

// The TSV header row of the token table, with its line end.
inline constexpr const char kTokenHeader[] =
    "line\tin_offset\tin_bytes\tkind\tout_offset\tout_length\twindow_pos\tsource\toverlap\ttext\n";

// Bytes one row of the token table takes at most, in TSV or JSON, and room for what the writer
// stores past its end before the next row overwrites it.
inline constexpr std::size_t kTokenRowMax = 384;

// Writes the rows of one token table as TSV lines or JSON objects. The numbers that grow by a
// little from row to row (the line, the input and the output offsets) are kept as text and
// moved on, since most of the table's bytes are digits; rows may come in any order all the same.
class ITokenTableWriter final {
 public:
  // Stores row as a TSV line at out, which has room for kTokenRowMax bytes, and returns the end:
  // empty fields are empty.
  char* Tsv(const TokenRow& row, char* out);

  // Stores row as a JSON object on a line of its own at out, which has room for kTokenRowMax
  // bytes, and returns the end: the TSV header's keys, empty fields null, overlap true or false.
  char* Json(const TokenRow& row, char* out);

 private:
  // A number as decimal text that moves on by small steps in place.
  class Counter final {
   public:
    // Stores the digits of value at out, and up to kWidth bytes in all, and returns the end of
    // the digits. Inline: it is called three times a row.
    char* Put(std::uint64_t value, char* out);

   private:
    static constexpr std::size_t kWidth = 24;
    void Reset(std::uint64_t value);

    std::uint64_t value_ = 0;
    char digits_[kWidth] = {'0'};
    std::size_t size_ = 1;
  };

  Counter line_;
  Counter inOffset_;
  Counter outOffset_;
};

inline char* ITokenTableWriter::Counter::Put(std::uint64_t value, char* out) {
  if (value >= value_ && value - value_ < 10) {
    // Adds the step to the last digit; past 9, carries into the digits before it, and past the
    // first one, writes the number afresh.
    const auto step = static_cast<char>(value - value_);
    value_ = value;
    std::size_t at = size_ - 1;
    digits_[at] = static_cast<char>(digits_[at] + step);
    while (digits_[at] > '9') {
      digits_[at] = static_cast<char>(digits_[at] - 10);
      if (at == 0) {
        Reset(value);
        break;
      }
      ++digits_[--at];
    }
  } else {
    Reset(value);
  }
  // A copy of a fixed size, which the compiler makes inline.
  std::memcpy(out, digits_, kWidth);
  return out + size_;
}

}  // namespace info
