#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pack {

// The longest reference the decoder could copy at one input position; length 0 means none.
struct Match {
  // Bytes back from the write position to the copy's source, 1 to the window size.
  std::uint16_t distance = 0;
  // 0, or a reference length from the shortest to the longest.
  std::uint8_t length = 0;
};

// How far the finder walks each hash chain.
enum class Search {
  // At most kBoundedChainSteps candidates per position: fast, but may miss the longest match.
  kBounded,
  // Every candidate in the window: the longest match is always found.
  kExhaustive,
};

// Candidates a bounded search examines at one position before it settles for its best so far.
inline constexpr int kBoundedChainSteps = 48;

// Per-position matches of one input, and whether any of them may fall short of the longest.
struct MatchTable {
  // One entry per input byte; every length fits in the bytes left from that position on.
  std::vector<Match> matches;
  // True when a bounded search cut some chain short, so a longer match may have been missed.
  bool bounded = false;
};

// Finds, for every input position, the longest reference available there in the decoder's window
// (the input's earlier bytes over an all-zero start), overlapping copies included.
MatchTable FindMatches(const std::vector<std::uint8_t>& input, Search search);

}  // namespace pack
