// The fix-ups of a stream's token count: what the matching pass keeps of the references it has
// settled, so that a fix-up pass can turn some of them into literals and the rest of their copy
// when only that makes the count of tokens come out right at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/LzssFormat.h"
#include "pack/Parse.h"

namespace pack {

// Where a group of the stream starts: its flag byte's offset in the stream, and the input offset
// of its first token.
struct GroupStart {
  std::uint64_t stream = 0;
  std::uint64_t input = 0;
};

// A settled reference, one the matching pass has written: its input offset and bytes, and the
// group it is in, before which the fix-up pass copies the groups as they are.
struct SettledReference {
  std::uint64_t offset = 0;
  std::size_t length = 0;
  std::array<std::uint8_t, lzss::kMaxMatch> bytes{};
  GroupStart group;
};

// A settled reference turned into this many leading literals and the rest of its copy: it adds
// that many tokens, or one fewer when all of its bytes become literals.
struct Turn {
  SettledReference reference;
  std::uint8_t literals = 0;
};

// The cheapest known way to add some number of tokens to the settled stream: the bits it adds
// and the turns, in stream order, that make it.
struct FixUp {
  Cost extra = kUnreachable;
  std::vector<Turn> turns;
};

// The cheapest fix-up for each number of tokens to add, modulo 8, over the settled references
// taken in one by one; adding none costs nothing.
class FixUps final {
 public:
  FixUps() { fixUps_[0].extra = 0; }

  // Takes in a settled reference, later than those before.
  void Add(const SettledReference& reference);

  // The cheapest fix-up that adds `added` tokens, modulo 8.
  const FixUp& operator[](std::size_t added) const { return fixUps_[added]; }

  // Takes each fix-up of `later`, made of later references, that costs no more, so that the
  // fix-up pass copies more groups as they are.
  void PreferLater(const FixUps& later);

  // True once further references can win only a few bits, so they are no longer taken in.
  bool Done() const { return done_; }

 private:
  std::array<FixUp, kGroup> fixUps_;
  bool done_ = false;
};

}  // namespace pack
