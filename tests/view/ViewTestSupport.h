#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Files.h"

// Compressed inputs for the view's tests, each small enough to read and each showing one thing,
// and what the tests look at afterwards.
namespace view_test {

using testing_support::AsString;
using testing_support::ByteVectorOf;

// An input and what it is meant to show.
struct NamedInput {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

// name with every character that is not a letter or digit replaced by '_', as test names need.
std::string Identifier(const std::string& name);

// The worked example of docs/format.md: its second token copies output 0-2 into 1-3.
std::vector<std::uint8_t> WorkedExample();

// Inputs for every way a stream can end and every kind of copy: the worked example, a copy that
// wraps past window cell 4095, copies of never-written cells (wholly and in part), a cut inside
// a reference and inside a literal, an ignored tail, headers only, a short header, an empty
// input, and pseudo-random streams of several sizes.
std::vector<NamedInput> Inputs();

// The names of the files and directories in directory.
std::set<std::string> NamesIn(const std::filesystem::path& directory);

}  // namespace view_test
