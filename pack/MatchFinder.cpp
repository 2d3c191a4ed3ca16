#include "pack/MatchFinder.h"

#include <algorithm>

#include "format/LzssFormat.h"
#include "stream/ByteOrder.h"

// How the search works. Every match at a position goes on at the next one, from the same distance,
// one byte shorter; so each position starts from the previous match less a byte and asks only
// whether some copy agrees in one byte more. A copy that does agrees in every 4-byte and 8-byte
// piece of that longer prefix, so it sits on the chain of each of those pieces, and a piece that
// is rare in the window gives a short chain that holds every such copy: the rarest of the first
// and the last 4 bytes and the last 8, by a count of each hash in the window. Walking that chain
// newest first, the first copy that agrees further gives the next, longer match; a walk that
// finds none proves the match the longest. A position without a match to go on from finds its
// first one on the chain of its first 3 bytes.
//
// Where the input has few byte values, as random data over 2 to 4 symbols, every 4-byte and 8-byte
// piece recurs dozens of times in the window, and the walk that proves a match of 5 to 11 bytes
// the longest goes down a chain of that many. Once such walks take a few steps per position, the
// finder also keeps chains of 6-byte and 12-byte pieces, which a copy of 6 and of 12 bytes or more
// must be on, and which hold a few positions each there. Which chain is walked never changes the
// match: every chain walked holds every longer copy, newest first.

namespace pack {
namespace {

// Hash bits for the longest inputs and the shortest ones; a position's hash is kept in 16 bits.
constexpr int kMostHashBits = 15;
constexpr int kFewestHashBits = 10;
static_assert(kMostHashBits <= 16, "a position's hash fits 16 bits");
constexpr std::uint32_t kWindow = lzss::kWindowSize;
constexpr std::uint32_t kMinMatch = lzss::kMinMatch;
constexpr std::uint32_t kMaxMatch = lzss::kMaxMatch;
// Positions kept per chain: twice the window, so a slot is reused only long after its position
// has left the window, and positions entered ahead of the search never meet one in it.
constexpr std::uint32_t kSlots = 2 * kWindow;
// Chains hold positions as their low 32 bits, so every this many positions the heads that have
// left the window are reset before their age could wrap around and look young again.
constexpr std::uint64_t kSweepEvery = std::uint64_t{1} << 30;
// The fine chains are kept from the end of the first span of this many positions in which more
// than kCrowdedSteps candidates per position were examined: 15 to 19 in random data over 2 to 4
// symbols, at most 2 in prose, source code, binary records, executables, runs and random bytes.
constexpr std::uint64_t kCrowdedSpan = std::uint64_t{1} << 16;
constexpr std::uint64_t kCrowdedSteps = 4;

std::uint32_t Slot(std::uint64_t position) { return static_cast<std::uint32_t>(position % kSlots); }

// A head that is far out of the window at position `at`.
std::uint32_t Stale(std::uint64_t at) { return static_cast<std::uint32_t>(at) - 2 * kWindow; }

// Hash bits for an input of about sizeHint bytes: as many hashes as the window holds of its
// positions and a thirty-second of the input, within the bounds. A short input has few positions
// to tell apart, and smaller tables that stay in the cache and cost less to set up search faster.
int HashBitsFor(std::uint64_t sizeHint) {
  const std::uint64_t positions =
      std::min<std::uint64_t>(sizeHint / 32, std::uint64_t{1} << kMostHashBits) +
      std::min<std::uint64_t>(sizeHint, kWindow);
  int bits = kFewestHashBits;
  while (bits < kMostHashBits && (std::uint64_t{1} << bits) < positions) ++bits;
  return bits;
}

std::uint32_t HashOf(std::uint64_t key, int shift) {
  return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15u) >> shift);
}

// A 12-byte piece as its first 8 bytes and its last 4.
std::uint32_t HashOf12(std::uint64_t first, std::uint32_t last, int shift) {
  return HashOf(first ^ (std::uint64_t{last} * 0xC2B2AE3D27D4EB4Fu), shift);
}

template <int kBytes>
std::uint32_t Hash(const std::uint8_t* bytes, int shift) {
  if constexpr (kBytes == 12) {
    return HashOf12(byte_order::LoadLittle<std::uint64_t>(bytes),
                    byte_order::LoadLittle<std::uint32_t>(bytes + 8), shift);
  } else if constexpr (kBytes == 8) {
    return HashOf(byte_order::LoadLittle<std::uint64_t>(bytes), shift);
  } else if constexpr (kBytes == 6) {
    return HashOf(byte_order::LoadLittle<std::uint32_t>(bytes) |
                      (std::uint64_t{byte_order::LoadLittle<std::uint16_t>(bytes + 4)} << 32),
                  shift);
  } else if constexpr (kBytes == 4) {
    return HashOf(byte_order::LoadLittle<std::uint32_t>(bytes), shift);
  } else {
    return HashOf(byte_order::LoadLittle<std::uint16_t>(bytes) | (std::uint32_t{bytes[2]} << 16),
                  shift);
  }
}

// Index of the lowest nonzero byte of a nonzero value.
std::uint32_t LowestByte(std::uint64_t value) {
#if defined(__GNUC__)
  return static_cast<std::uint32_t>(__builtin_ctzll(value)) / 8;
#else
  std::uint32_t index = 0;
  while ((value & 0xFF) == 0) {
    value >>= 8;
    ++index;
  }
  return index;
#endif
}

// How far source and target agree, up to limit (at most the longest reference): eight bytes at a
// time, the first disagreeing byte found from the lowest set bit of their difference.
std::uint32_t AgreeingLength(const std::uint8_t* source, const std::uint8_t* target,
                             std::uint32_t limit) {
  std::uint32_t length = 0;
  for (; length + 8 <= limit; length += 8) {
    const std::uint64_t difference = byte_order::LoadLittle<std::uint64_t>(source + length) ^
                                     byte_order::LoadLittle<std::uint64_t>(target + length);
    if (difference != 0) return length + LowestByte(difference);
  }
  while (length < limit && source[length] == target[length]) ++length;
  return length;
}

}  // namespace

// A position never entered (the window's first zeros) leaves from a count of its own, one past
// the hashes, so that no piece's count is taken down for it.
IMatchFinder::Chains::Chains(std::size_t hashes)
    : bucket(hashes + 1, Bucket{Stale(kWindow), 0}),
      previous(kSlots, 0),
      hash(kSlots, static_cast<std::uint16_t>(hashes)) {}

IMatchFinder::IMatchFinder(std::size_t chainSteps, std::uint64_t sizeHint)
    : hashShift_(64 - HashBitsFor(sizeHint)),
      chainSteps_(chainSteps),
      head3_(std::size_t{1} << (64 - hashShift_), Stale(kWindow)),
      previous3_(kSlots, 0),
      four_(head3_.size()),
      eight_(head3_.size()) {}

void IMatchFinder::Start(const std::uint8_t* bytes, std::uint64_t base, std::uint64_t end) {
  // A cell the decoder never wrote still holds its initial zero, and a copy keeps the same
  // distance back for all its bytes, so the window at any point reads like the input's earlier
  // bytes preceded by a full window of zeros. Of those zeros only the last ones differ from each
  // other as the start of a copy; the ones before read like the first of them and leave the window
  // sooner, so they are left out.
  const std::uint64_t first = kWindow - kMaxMatch - 1;
  // The tables were made with every head far out of the window.
  for (Chains* chains : {&four_, &eight_}) {
    chains->entered = first;
    chains->counted = first;
  }
  for (std::uint64_t position = first; position < kWindow && position + 3 <= end; ++position) {
    const std::uint32_t hash = Hash<3>(bytes + (position - base), hashShift_);
    previous3_[Slot(position)] = head3_[hash];
    head3_[hash] = static_cast<std::uint32_t>(position);
  }
  swept_ = kWindow;
}

inline void IMatchFinder::Chains::Enter(std::uint32_t hashed, std::uint64_t position) {
  Bucket& into = bucket[hashed];
  previous[Slot(position)] = into.head;
  into.head = static_cast<std::uint32_t>(position);
  hash[Slot(position)] = static_cast<std::uint16_t>(hashed);
  ++into.count;
}

inline void IMatchFinder::Chains::Link(std::uint32_t hashed, std::uint64_t position) {
  Bucket& into = bucket[hashed];
  previous[Slot(position)] = into.head;
  into.head = static_cast<std::uint32_t>(position);
  hash[Slot(position)] = static_cast<std::uint16_t>(hashed);
}

inline void IMatchFinder::Chains::Leave(std::uint64_t position) {
  --bucket[hash[Slot(position)]].count;
}

template <int kBytes>
void IMatchFinder::Advance(Chains& chains, const std::uint8_t* bytes, std::uint64_t base,
                           std::uint64_t at, std::uint64_t end) {
  // Every position whose piece can lie inside a reference at `at` is entered, as far as its bytes
  // are known.
  const std::uint64_t ahead = at + kMaxMatch - kBytes + 1;
  const std::uint64_t known = end >= kBytes ? end - kBytes + 1 : 0;
  constexpr bool kCounted = kBytes == 4 || kBytes == 8;
  for (const std::uint64_t upTo = std::min(ahead, known); chains.entered < upTo; ++chains.entered) {
    const std::uint32_t hashed = Hash<kBytes>(bytes + (chains.entered - base), hashShift_);
    if constexpr (kCounted) {
      chains.Enter(hashed, chains.entered);
    } else {
      chains.Link(hashed, chains.entered);
    }
  }
  if constexpr (!kCounted) return;
  // Positions more than a window back leave the counts; `at` is never short of a window.
  const std::uint64_t leaving = std::min(chains.entered, at - kWindow);
  for (; chains.counted < leaving; ++chains.counted) chains.Leave(chains.counted);
}

Match IMatchFinder::Extend(const std::uint8_t* target, std::uint64_t at, Match known,
                           std::uint32_t limit) {
  const auto at32 = static_cast<std::uint32_t>(at);
  Match best = known;
  while (best.length >= kMinMatch && best.length < limit) {
    const std::uint32_t need = best.length + 1u;
    const Chains* chains = &four_;
    std::uint32_t offset = 0;
    if (fine_ && ((need >= 6 && need < 8) || need >= 12)) {
      // The last 6 or 12 bytes hold the last 4 or 8, so their chain is the shortest.
      const std::uint32_t bytes = need >= 12 ? 12 : 6;
      offset = need - bytes;
      chains = bytes == 12 ? &twelve_ : &six_;
    } else {
      // The rarest of a few pieces of the prefix that a longer copy must share: the first, and
      // the last 4 and 8 bytes, which hold the byte where the known match stops agreeing.
      std::uint32_t fewest = four_.bucket[four_.hash[Slot(at)]].count;
      const std::uint32_t lastFour = four_.bucket[four_.hash[Slot(at + need - 4)]].count;
      if (lastFour < fewest) {
        fewest = lastFour;
        offset = need - 4;
      }
      if (need >= 8 && eight_.bucket[eight_.hash[Slot(at + need - 8)]].count < fewest) {
        offset = need - 8;
        chains = &eight_;
      }
    }
    bool longer = false;
    for (std::uint32_t candidate = chains->bucket[chains->hash[Slot(at + offset)]].head;;
         candidate = chains->previous[Slot(candidate)]) {
      // The copy starts offset bytes before the piece; pieces entered ahead start copies at or
      // after `at`, which are not copies yet.
      const auto age = static_cast<std::int32_t>(at32 + offset - candidate);
      if (age > static_cast<std::int32_t>(kWindow)) break;
      if (age <= 0) continue;
      if (steps_++ == chainSteps_) {
        bounded_ = true;
        return best;
      }
      // A longer copy agrees where the known one stops agreeing; most others differ there.
      if (target[best.length - age] != target[best.length]) continue;
      const std::uint32_t length = AgreeingLength(target - age, target, limit);
      if (length > best.length) {
        best = {static_cast<std::uint16_t>(age), static_cast<std::uint16_t>(length)};
        longer = true;
        break;
      }
    }
    if (!longer) break;
  }
  return best;
}

void IMatchFinder::KeepFineChains(std::uint64_t at) {
  fine_ = true;
  six_ = Chains(head3_.size());
  twelve_ = Chains(head3_.size());
  // The next search enters every piece a copy of it can start, a window back.
  const std::uint64_t from = std::max<std::uint64_t>(kWindow - kMaxMatch - 1, at - kWindow);
  six_.entered = six_.counted = twelve_.entered = twelve_.counted = from;
}

void IMatchFinder::Sweep(std::uint64_t at) {
  swept_ = at;
  const std::uint32_t stale = Stale(at);
  auto sweep = [&](std::uint32_t& head) {
    if (static_cast<std::uint32_t>(at) - head > kWindow) head = stale;
  };
  for (std::uint32_t& head : head3_) sweep(head);
  for (Chains* chains : {&four_, &six_, &eight_, &twelve_}) {
    for (Chains::Bucket& bucket : chains->bucket) sweep(bucket.head);
  }
}

template <bool kSteady>
Match IMatchFinder::Search(const std::uint8_t* bytes, std::uint64_t base, std::uint64_t at,
                           std::uint64_t end) {
  if constexpr (kSteady) {
    // The step before left every piece entered up to one short of here and the counts a window
    // back; one piece of each size enters and one position leaves. The 8 bytes from at + 10 hold
    // the 8-byte piece there and the 4-byte piece at at + 14.
    const std::uint64_t piece = at + kMaxMatch - 8;
    const auto key = byte_order::LoadLittle<std::uint64_t>(bytes + (piece - base));
    four_.Enter(HashOf(key >> 32, hashShift_), piece + 4);
    eight_.Enter(HashOf(key, hashShift_), piece);
    four_.Leave(at - kWindow - 1);
    eight_.Leave(at - kWindow - 1);
    if (fine_) {
      // The 6 bytes from at + 12, and the 12 from at + 6, whose last 4 are the 4-byte piece's.
      six_.Link(HashOf(key >> 16, hashShift_), piece + 2);
      const auto first = byte_order::LoadLittle<std::uint64_t>(bytes + (piece - 4 - base));
      twelve_.Link(HashOf12(first, static_cast<std::uint32_t>(key >> 32), hashShift_), piece - 4);
    }
  } else {
    Advance<4>(four_, bytes, base, at, end);
    Advance<8>(eight_, bytes, base, at, end);
    if (fine_) {
      Advance<6>(six_, bytes, base, at, end);
      Advance<12>(twelve_, bytes, base, at, end);
    }
  }
  steps_ = 0;
  const std::uint32_t limit =
      kSteady ? kMaxMatch
              : static_cast<std::uint32_t>(std::min<std::uint64_t>(kMaxMatch, end - at));
  const std::uint8_t* target = bytes + (at - base);
  Match best;
  if (last_.length > kMinMatch) {
    // The previous match goes on from the same distance, all but its first byte known to agree.
    best = {last_.distance,
            static_cast<std::uint16_t>(std::min<std::uint32_t>(last_.length - 1u, limit))};
    while (best.length < limit && target[best.length] == target[best.length - last_.distance]) {
      ++best.length;
    }
  }
  const std::uint32_t hash3 = limit >= kMinMatch ? Hash<3>(target, hashShift_) : 0;
  if (best.length < kMinMatch && limit >= kMinMatch) {
    best = {};
    const auto at32 = static_cast<std::uint32_t>(at);
    for (std::uint32_t candidate = head3_[hash3]; at32 - candidate <= kWindow;
         candidate = previous3_[Slot(candidate)]) {
      if (steps_++ == chainSteps_) {
        bounded_ = true;
        break;
      }
      const std::uint32_t age = at32 - candidate;
      const std::uint8_t* source = target - age;
      // Most candidates of a shared hash differ in their first bytes.
      if (source[0] != target[0] || source[1] != target[1] || source[2] != target[2]) continue;
      best = {static_cast<std::uint16_t>(age),
              static_cast<std::uint16_t>(AgreeingLength(source, target, limit))};
      break;
    }
  }
  if (best.length >= kMinMatch && best.length < limit) best = Extend(target, at, best, limit);
  if (limit >= kMinMatch) {
    previous3_[Slot(at)] = head3_[hash3];
    head3_[hash3] = static_cast<std::uint32_t>(at);
  }
  crowded_ += steps_;
  if (best.length < kMinMatch) best = {};
  last_ = best;
  return best;
}

void IMatchFinder::Find(const std::uint8_t* bytes, std::uint64_t base, std::uint64_t at,
                        std::size_t count, std::uint64_t end, Match* out) {
  if (!started_) {
    started_ = true;
    Start(bytes, base, end);
  }
  const std::uint64_t stop = at + count;
  // Positions from which a longest reference's bytes are all known.
  const std::uint64_t steady = end >= kMaxMatch ? end - kMaxMatch + 1 : 0;
  while (at < stop) {
    if (at - swept_ >= kSweepEvery) Sweep(at);
    std::uint64_t until = std::min(stop, swept_ + kSweepEvery);
    if (!fine_) {
      if (at - crowdedSince_ >= kCrowdedSpan) {
        if (crowded_ > kCrowdedSteps * (at - crowdedSince_)) KeepFineChains(at);
        crowded_ = 0;
        crowdedSince_ = at;
      }
      until = std::min(until, crowdedSince_ + kCrowdedSpan);
    }
    // The first position catches the pieces up with this call's bytes; the steady ones after it
    // enter one of each.
    *out++ = Search<false>(bytes, base, at, end);
    ++at;
    const std::uint64_t fast = std::min(until, steady);
    if (at < fast) {
      for (; at < fast; ++at) *out++ = Search<true>(bytes, base, at, end);
      // The steady steps leave the chains as Advance would have at the last of them.
      const std::uint64_t last = at - 1;
      four_.entered = last + kMaxMatch - 4 + 1;
      six_.entered = last + kMaxMatch - 6 + 1;
      eight_.entered = last + kMaxMatch - 8 + 1;
      twelve_.entered = last + kMaxMatch - 12 + 1;
      four_.counted = eight_.counted = last - kWindow;
    }
    for (; at < until; ++at) *out++ = Search<false>(bytes, base, at, end);
  }
}

MatchTable FindMatches(const std::vector<std::uint8_t>& input, std::size_t chainSteps) {
  std::vector<std::uint8_t> history(kWindow + input.size(), 0);
  std::copy(input.begin(), input.end(), history.begin() + static_cast<std::ptrdiff_t>(kWindow));
  IMatchFinder finder(chainSteps, input.size());
  MatchTable table;
  table.matches.resize(input.size());
  finder.Find(history.data(), 0, kWindow, input.size(), history.size(), table.matches.data());
  table.bounded = finder.Bounded();
  return table;
}

}  // namespace pack
