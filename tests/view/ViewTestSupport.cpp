#include "tests/view/ViewTestSupport.h"

#include <cctype>
#include <random>

namespace view_test {

std::string Identifier(const std::string& name) {
  std::string identifier;
  for (const char ch : name) {
    identifier += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
  }
  return identifier;
}

std::vector<std::uint8_t> WorkedExample() {
  return ByteVectorOf(
      {0x10, 0x00, 0x00, 0x00, 0xFD, 0x41, 0xEE, 0xF0, 0x42, 0x5A, 0x0A, 0x44, 0x45, 0x46});
}

namespace {

// Five groups of eight literals ('a' onwards, 40 bytes, so the write position has wrapped past
// 4095 to 22), then a reference of 18 bytes from cell 4090: cells 4090-4095 hold output 12-17 and
// cells 0-11 output 18-29, so the copy reads output 12-29 in one run.
std::vector<std::uint8_t> WrappingCopy() {
  std::vector<std::uint8_t> bytes = ByteVectorOf({0x00, 0x00, 0x00, 0x00});
  for (int group = 0; group < 5; ++group) {
    bytes.push_back(0xFF);
    for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<std::uint8_t>('a' + group * 8 + k));
  }
  // Reference 0xFA 0xFF: position 0xFFA = 4090, length 15 + 3; then seven literals.
  for (const int value :
       {0xFE, 0xFA, 0xFF, int{'A'}, int{'B'}, int{'C'}, int{'D'}, int{'E'}, int{'F'}, int{'G'}}) {
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

// A first reference of 5 bytes from cell 0, which no byte has reached, then two literals and a
// reference of 18 from cell 4070 (8 never-written cells, then output 0 on, overlapping itself),
// then four literals and a tail of one byte.
std::vector<std::uint8_t> ZeroCells() {
  return ByteVectorOf(
      {0x00, 0x00, 0x00, 0x00, 0xF6, 0x00, 0x02, 'x', 'y', 0xE6, 0xFF, 'a', 'b', 'c', 'd', 'e'});
}

// Pseudo-random bytes after a header: any bytes are a stream, with every kind of token.
std::vector<std::uint8_t> Random(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

}  // namespace

std::set<std::string> NamesIn(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::vector<NamedInput> Inputs() {
  std::vector<NamedInput> inputs = {
      {"worked example", WorkedExample()},
      {"copy wrapping past cell 4095", WrappingCopy()},
      {"copies of never-written cells", ZeroCells()},
      // Flags 0x00: eight references, but the input ends after the first byte of the fifth.
      {"cut inside a reference",
       ByteVectorOf({0x04, 0, 0, 0, 0x00, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE})},
      // Flags 0xFE: a reference and seven literals, but the input ends before the seventh.
      {"cut before a literal",
       ByteVectorOf({0x04, 0, 0, 0, 0xFE, 0xEE, 0xF0, 'a', 'b', 'c', 'd', 'e', 'f'})},
      {"ignored tail", ByteVectorOf({0x04, 0,   0, 0, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f',
                                     'g',  'h', 1, 2, 3,    4,   5,   6,   7,   8})},
      {"header and a tail only", ByteVectorOf({0x10, 0x20, 0x30, 0x40, 0xFF, 'a', 'b'})},
      {"header only", ByteVectorOf({0x78, 0x56, 0x34, 0x12})},
      {"short header", ByteVectorOf({0x10, 0x00})},
      {"empty", {}},
      {"random 1000", Random(1000, 1)},
      {"random 20000", Random(20000, 2)},
      {"random 70001", Random(70001, 3)},
  };
  return inputs;
}

}  // namespace view_test
