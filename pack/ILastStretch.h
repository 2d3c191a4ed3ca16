#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pack/IMatchingPass.h"
#include "pack/ISettledStream.h"
#include "pack/MatchFinder.h"
#include "pack/Parse.h"

namespace pack {

// The end of a matching pass: the split of the bytes still pending when the input ends, in the
// first shape of these that exists: whole groups as settled, whole groups after a fix-up, a cut
// group as settled, a cut group after a fix-up; else the cheapest split, to be read back.
class ILastStretch final {
 public:
  // The n pending positions with their matches, their bytes from bytes on and the first of them
  // at input offset `offset`, ending stream, with room for a split of any count in `room`, which
  // the pass's own splits leave sized already; all of these outlive the stretch.
  ILastStretch(const Match* matches, std::size_t n, const std::uint8_t* bytes, std::uint64_t offset,
               ISettledStream& stream, Split<AnyCount>& room)
      : matches_(matches), n_(n), bytes_(bytes), offset_(offset), stream_(stream), room_(room) {}

  // Writes the stretch and ends the stream of an input of result.length bytes, filling in the
  // rest of result.
  void End(PassResult& result);

 private:
  // Splits all but the last few kilobytes cheapest and those into whole groups, when that costs
  // little; says whether it did, with the stream ended.
  bool EndInWholeGroups(PassResult& result, const std::array<Cost, kGroup>& wholeEnd);
  // 0 when costOf(0) is reachable, which spares the fix-up pass; else the tokens a fix-up adds,
  // 1 to 7, for which costOf is reachable at the fewest bits in all; kGroup when there are none.
  template <class CostOf>
  std::size_t CheapestFixUp(CostOf costOf) const;
  // Writes the stretch along the split from `state` and ends the stream: the packed file when
  // no fix-up is needed, else the stream a fix-up of `added` tokens turns into it.
  template <class Shape>
  void Conclude(PassResult& result, const Split<Shape>& split, std::size_t state, std::size_t added,
                bool cut);
  // Writes the pending bytes from index `from` on along a split of them from the given state.
  template <class Shape>
  void Write(const Split<Shape>& split, std::size_t state, std::size_t from = 0);
  // Writes the token of step bytes at pending index i.
  void Token(std::size_t i, std::size_t step) {
    if (step == 1) {
      stream_.Literal(offset_ + i, bytes_[i]);
    } else {
      stream_.Reference(offset_ + i, matches_[i].distance, step);
    }
  }

  const Match* matches_;
  std::size_t n_;
  const std::uint8_t* bytes_;
  std::uint64_t offset_;
  ISettledStream& stream_;
  Split<AnyCount>& room_;
};

}  // namespace pack
