#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

// Helpers the sweeps share: byte comparisons that stay readable for megabytes, the packer on
// strings, and the group layout of a compressed file.
namespace sweeps {

// Succeeds when actual equals expected; otherwise says where they first differ (offset and line)
// and shows the lines around it, rather than printing both whole.
::testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual);

// Packs input with the packer library into packed; on failure returns false with its message.
bool PackInput(const std::string& input, std::string& packed, std::string& error);

// Where one group of a compressed file lies, from its flag byte to the end of its eighth token.
struct GroupSpan {
  std::size_t begin;
  std::size_t end;
};

// The groups of file after its header, found by following the flag bits alone (no decoding);
// endsOnAGroup tells whether the last group ends exactly at the end of the file.
std::vector<GroupSpan> WalkGroups(const std::string& file, bool& endsOnAGroup);

// How many times needle occurs in text, without overlaps.
std::size_t CountOccurrences(const std::string& text, const std::string& needle);

}  // namespace sweeps
