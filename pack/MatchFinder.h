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
  // True when some search was cut short, so a longer match may have been missed somewhere.
  bool bounded = false;
};

// Candidates per position that make the search exhaustive: every position finds its longest match.
inline constexpr std::size_t kAllCandidates = std::numeric_limits<std::size_t>::max();

// Candidates per position of the first search, which finds the longest match nearly always.
inline constexpr std::size_t kDefaultChainSteps = 16;

// Finds matches one position after the other over a history that the caller keeps: positions
// count from the start of a full window of zeros that stands before the input, so input byte i
// sits at history position i + the window size.
class IMatchFinder {
 public:
  // A finder that examines at most chainSteps candidates per position.
  explicit IMatchFinder(std::size_t chainSteps);

  // The longest match at history position at, where bytes[k] holds history position base + k
  // for every position before end; at is one past the previous call's (the first call's is the
  // window size), base is at most at minus the window size, and end - at is at least the longest
  // reference unless the input ends at end.
  Match Next(const std::uint8_t* bytes, std::uint64_t base, std::uint64_t at, std::uint64_t end);

  // True when some search was cut short, so a longer match may have been missed somewhere.
  bool Bounded() const { return bounded_; }

 private:
  // Enters position at into the tree of its first 3 bytes and returns the longest match found
  // on the way.
  Match Insert(const std::uint8_t* bytes, std::uint64_t base, std::uint64_t at, std::uint64_t end);

  std::size_t chainSteps_;
  bool bounded_ = false;
  bool started_ = false;
  // Per hash of 3 bytes, the newest position: the root of a binary search tree of the positions
  // in the window with that hash, ordered by their next bytes, each one older than its parent.
  std::vector<std::uint64_t> root_;
  // Left and right child of each position, indexed modulo twice the window.
  std::vector<std::uint64_t> children_;
  // Per hash of 3 bytes the newest position, and each position's previous one with that hash.
  std::vector<std::uint64_t> head3_;
  std::vector<std::uint64_t> previous3_;
  // The previous position's match.
  Match last_;
};

// Finds, for every input position, the longest reference available there in the decoder's window
// (the input's earlier bytes over an all-zero start), overlapping copies included, examining at
// most chainSteps candidates per position.
MatchTable FindMatches(const std::vector<std::uint8_t>& input, std::size_t chainSteps);

}  // namespace pack
