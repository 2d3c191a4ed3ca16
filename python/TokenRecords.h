#pragma once

#include <cstddef>
#include <cstdint>

#include "python/IModuleInput.h"

// A row of the token table as a record of numbers only, the item of quorlex.token_array()'s
// array: numpy takes the records where they lie, as a structured array whose fields are those of
// kTokenFields. Fields a row's kind does not have are 0.
struct TokenRecord {
  std::uint64_t line;
  std::int64_t inOffset;
  std::int64_t outOffset;
  std::int64_t source;
  std::int32_t outLength;
  std::int32_t windowPos;
  // The item's input bytes as one number, the first byte the most significant ("EE F0" is
  // 0xEEF0), inCount of them.
  std::uint32_t inBytes;
  std::uint8_t inCount;
  // The TraceKind, as its number.
  std::uint8_t kind;
  bool overlap;
  // Always 0, in what would be padding: the array hands every byte of a record to the caller.
  std::uint8_t unused;
};

static_assert(sizeof(TokenRecord) == 48, "a record has no padding left undefined");

// A field of TokenRecord as numpy's dtype names it: its name in the token table, its format and
// its offset in the record.
struct TokenField {
  const char* name;
  const char* format;
  std::size_t offset;
};

// Every field of TokenRecord, in the order of the token table's columns.
extern const TokenField kTokenFields[10];

// Records in one block of memory that grows in place: a block that large is mapped memory, which
// realloc grows by remapping its pages, never copying them, so a table whose length shows only
// at its end costs no more than one whose length is known.
class ITokenRecords final {
 public:
  ITokenRecords() = default;
  ~ITokenRecords();
  ITokenRecords(const ITokenRecords&) = delete;
  ITokenRecords& operator=(const ITokenRecords&) = delete;
  ITokenRecords(ITokenRecords&&) = delete;
  ITokenRecords& operator=(ITokenRecords&&) = delete;

  // A new record at the end, its fields unset; throws std::bad_alloc when memory runs out.
  TokenRecord& Add() {
    if (size_ == capacity_) Grow(capacity_ == 0 ? kFirstCapacity : capacity_ * 2);
    return records_[size_++];
  }

  // Gives back the memory past the last record.
  void Trim();

  TokenRecord* Data() { return records_; }
  std::size_t Size() const { return size_; }

 private:
  static constexpr std::size_t kFirstCapacity = 4096;

  // Makes room for capacity records; throws std::bad_alloc when memory runs out.
  void Grow(std::size_t capacity);

  TokenRecord* records_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Appends the records of every row of input's token table to records, in order, holding a
// bounded buffer of input whatever its length; runs without the GIL, as the input's reads allow.
// The input's Failed() tells whether it failed, and the records then end where it did.
void AppendTokenRecords(IModuleInput& input, ITokenRecords& records);
