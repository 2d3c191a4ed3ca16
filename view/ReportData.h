#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "view/ITokenTable.h"

// The token table as the report embeds it, in byte arrays that the page reads as typed arrays.
// The page derives each item's offsets from the codes and the input, the output from the
// literals and the copies, and each line from the line edits; it knows no trace format.
namespace report_data {

// Codes of the items, in the low 6 bits of each code byte. A reference's code is its length.
inline constexpr std::uint8_t kLiteralCode = 1;
inline constexpr std::uint8_t kHeaderCode = 0x20;
inline constexpr std::uint8_t kGroupCode = 0x21;
inline constexpr std::uint8_t kCutCode = 0x22;
// Set in a code byte when the item's line is the next record of the line edits.
inline constexpr std::uint8_t kLineFollows = 0x80;
// Set with kLineFollows when the record starts with the line's length, which then differs from
// that of the line it is edited from.
inline constexpr std::uint8_t kLengthFollows = 0x40;
// The bits of a code byte that are the code.
inline constexpr std::uint8_t kCodeMask = 0x3F;

// The embedded arrays.
struct Arrays {
  // One byte per item: its code and flags.
  std::vector<std::uint8_t> codes;
  // Each reference's distance, 1 to 4096, as 16-bit little-endian values, in item order.
  std::vector<std::uint8_t> distances;
  // The records of the lines that are not the latest line of their key, in item order: each
  // rewrites a base line (the latest line of the item's key, else the latest line of its code,
  // else the empty line) with runs of kept and replaced characters.
  std::vector<std::uint8_t> lineEdits;
};

// The code of an item (without flags).
std::uint8_t CodeOf(const TraceItem& item);

// The dictionary key of an item: its code, its input length and its input bytes; items of more
// than 4 input bytes have none (kNoKey).
inline constexpr std::uint64_t kNoKey = ~std::uint64_t{0};
std::uint64_t KeyOf(const TraceItem& item, const std::vector<std::uint8_t>& input);

// Encodes table, decoded from input, into the arrays; throws std::logic_error if an item's
// offsets are not those the page derives from the codes, which would show wrong offsets.
Arrays Encode(const ITokenTable& table, const std::vector<std::uint8_t>& input);

// Appends to edits the record that turns base into line (without the length, which goes first
// when the lengths differ).
void AppendLineEdit(const std::string& base, const std::string& line,
                    std::vector<std::uint8_t>& edits);

// Reads the record at edits[at] that turns base into a line of length length, advancing at:
// what the page does, for tests of the encoding.
std::string ApplyLineEdit(const std::string& base, std::size_t length,
                          const std::vector<std::uint8_t>& edits, std::size_t& at);

// Appends value as an unsigned LEB128 number; ReadVarint reads one, advancing at.
void AppendVarint(std::uint64_t value, std::vector<std::uint8_t>& bytes);
std::uint64_t ReadVarint(const std::vector<std::uint8_t>& bytes, std::size_t& at);

}  // namespace report_data
