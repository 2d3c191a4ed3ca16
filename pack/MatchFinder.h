#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace pack {

// The longest reference the decoder could copy at one input position; length 0 means none.
struct Match {
  // Bytes back from the write position to the copy's source, 1 to the window size.
  std::uint16_t distance = 0;
  // 0, or a reference length from the shortest to the longest.
  std::uint8_t length = 0;
};

// Per-position matches of one input, and whether any of them may fall short of the longest.
struct MatchTable {
  // One entry per input byte; every length fits in the bytes left from that position on.
  std::vector<Match> matches;
  // True when some chain was cut short, so a longer match may have been missed somewhere.
  bool bounded = false;
};

// Chain steps that make the search exhaustive: every position finds its longest match.
inline constexpr std::size_t kAllCandidates = std::numeric_limits<std::size_t>::max();

// Chain steps per position that keep the search fast at little cost in compression.
inline constexpr std::size_t kDefaultChainSteps = 16;

// Finds, for every input position, the longest reference available there in the decoder's window
// (the input's earlier bytes over an all-zero start), overlapping copies included, examining at
// most chainSteps candidates per hash chain and position.
MatchTable FindMatches(const std::vector<std::uint8_t>& input, std::size_t chainSteps);

}  // namespace pack
