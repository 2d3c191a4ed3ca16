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
  // 0, or a reference length from the shortest to the longest. Sixteen bits, in the room the
  // distance leaves anyway: a store of a byte could alias any table, and the search would load
  // them all again after each match it stores.
  std::uint16_t length = 0;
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

// Candidates per position of the first search: enough for the longest match at every position of
// text, binaries and records alike, and a bound on the time a contrived input can take.
inline constexpr std::size_t kDefaultChainSteps = 2048;

// Finds matches one position after the other over a history that the caller keeps: positions
// count from the start of a full window of zeros that stands before the input, so input byte i
// sits at history position i + the window size. Each match is the longest there unless the search
// was cut short, and never shorter than the previous position's match less one byte.
class IMatchFinder final {
 public:
  // A finder that examines at most chainSteps candidates per position, with tables sized for an
  // input of about sizeHint bytes (smaller tables for a short input, which it fills sooner).
  explicit IMatchFinder(std::size_t chainSteps,
                        std::uint64_t sizeHint = std::numeric_limits<std::uint64_t>::max());

  // The longest matches at the count history positions from at on, into out, where bytes[k]
  // holds history position base + k for every position before end; at is one past the previous
  // call's last (the first call's is the window size), base is at most at minus the window size,
  // and end is at least the longest reference past the last position unless the input ends there.
  void Find(const std::uint8_t* bytes, std::uint64_t base, std::uint64_t at, std::size_t count,
            std::uint64_t end, Match* out);

  // True when some search was cut short, so a longer match may have been missed somewhere.
  bool Bounded() const { return bounded_; }

 private:
  // Positions whose next few bytes hash alike, newest first, for 4-byte pieces with a count per
  // hash of those in the window; the positions are entered ahead of the search, as far as their
  // bytes are known.
  struct Chains {
    // No chains, until they are needed.
    Chains() = default;
    // Chains of that many hashes, each counted.
    explicit Chains(std::size_t hashes);
    // Puts a position with the given hash at the head of its chain and counts it.
    void Enter(std::uint32_t hashed, std::uint64_t position);
    // Puts a position with the given hash at the head of its chain, for chains not counted.
    void Link(std::uint32_t hashed, std::uint64_t position);
    // Takes an entered position out of its hash's count, as it leaves the window.
    void Leave(std::uint64_t position);
    // Per hash the newest position and the count, side by side, as they are used together.
    struct Bucket {
      std::uint32_t head;
      std::uint32_t count;
    };
    std::vector<Bucket> bucket;
    std::vector<std::uint32_t> previous;
    // Per position (modulo the slots) its hash, so a position leaving the window finds its count.
    std::vector<std::uint16_t> hash;
    // Next position to enter, and the oldest entered one still counted.
    std::uint64_t entered = 0;
    std::uint64_t counted = 0;
  };

  void Start(const std::uint8_t* bytes, std::uint64_t base, std::uint64_t end);
  // Starts the 6- and 12-byte chains, for the searches from `at` on.
  void KeepFineChains(std::uint64_t at);
  // Resets the heads that have left the window, before their ages could wrap around.
  void Sweep(std::uint64_t at);
  // The match at `at`; a steady step's previous one was at at - 1 and left every piece entered
  // that it could, and its bytes reach a longest reference past `at`.
  template <bool kSteady>
  Match Search(const std::uint8_t* bytes, std::uint64_t base, std::uint64_t at, std::uint64_t end);
  template <int kBytes>
  void Advance(Chains& chains, const std::uint8_t* bytes, std::uint64_t base, std::uint64_t at,
               std::uint64_t end);
  // The longest match at `at` found past a known one of `length` bytes `distance` back.
  Match Extend(const std::uint8_t* target, std::uint64_t at, Match known, std::uint32_t limit);

  // The shift that leaves a hash's bits, as many as the tables' size has.
  int hashShift_;
  std::size_t chainSteps_;
  std::size_t steps_ = 0;
  bool bounded_ = false;
  bool started_ = false;
  // 3-byte chains, entered after each search, for the first match at a position.
  std::vector<std::uint32_t> head3_;
  std::vector<std::uint32_t> previous3_;
  // 4- and 8-byte chains with counts, from which each longer match is sought.
  Chains four_;
  Chains eight_;
  // 6- and 12-byte chains, not counted, kept only once walks down the others grow long.
  Chains six_;
  Chains twelve_;
  bool fine_ = false;
  // Candidates examined since position crowdedSince_.
  std::uint64_t crowded_ = 0;
  std::uint64_t crowdedSince_ = 0;
  // Where the chains' positions were last checked against wrapping around.
  std::uint64_t swept_ = 0;
  // The previous position's match.
  Match last_;
};

// Finds, for every input position, the longest reference available there in the decoder's window
// (the input's earlier bytes over an all-zero start), overlapping copies included, examining at
// most chainSteps candidates per position.
MatchTable FindMatches(const std::vector<std::uint8_t>& input, std::size_t chainSteps);

}  // namespace pack
