#include "pack/ILastStretch.h"

#include <algorithm>

namespace pack {
namespace {

// The last stretch is split cheapest but for its last this many bytes, which the split into whole
// groups goes over (all of it when shorter, or when setting the token count right there costs
// too much).
constexpr std::size_t kWholeRoom = std::size_t{16} << 10;

}  // namespace

void ILastStretch::End(PassResult& result) {
  const std::size_t open = stream_.Open();
  std::array<Cost, kGroup> wholeEnd{};
  wholeEnd.fill(kUnreachable);
  wholeEnd[0] = 0;
  if (n_ > kWholeRoom && EndInWholeGroups(result, wholeEnd)) return;
  stream_.PreferLatest();
  // Per residue r, the cheapest split of the pending bytes into a token count of r modulo 8.
  Split<WholeGroups> whole;
  Parse<WholeGroups>(matches_, n_, wholeEnd, kUnreachable, whole);
  // The residue that whole groups need after `added` more settled tokens.
  auto residue = [&](std::size_t added) { return (2 * kGroup - open - added) % kGroup; };
  const std::size_t wholeFix =
      CheapestFixUp([&](std::size_t added) { return whole.cost[residue(added)]; });
  if (wholeFix < kGroup) {
    result.outcome = Outcome::kWhole;
    Conclude(result, whole, residue(wholeFix), wholeFix, false);
    return;
  }
  std::array<Cost, kCutStates> cutEnd{};
  cutEnd.fill(kUnreachable);
  for (std::size_t tokens = 0; tokens < kGroup; ++tokens) {
    for (std::size_t refs = 0; refs < kRefsCounted; ++refs) {
      if (CutEndsHere(tokens, refs)) cutEnd[CutState(tokens, refs)] = CutEndCost(tokens);
    }
  }
  Split<CutGroup> cut;
  Parse<CutGroup>(matches_, n_, cutEnd, kUnreachable, cut);
  // The group open at the start holds the settled tokens since its flag byte; their
  // references do not matter, since the pending bytes are either the whole input or far more
  // than a group can cover.
  auto start = [&](std::size_t added) { return CutState((open + added) % kGroup, 0); };
  const std::size_t cutFix =
      CheapestFixUp([&](std::size_t added) { return cut.cost[start(added)]; });
  if (cutFix < kGroup) {
    result.outcome = Outcome::kCut;
    Conclude(result, cut, start(cutFix), cutFix, true);
    return;
  }
  // Any split decodes when read back token by token.
  const auto* const cheapest = std::min_element(whole.cost.begin(), whole.cost.end());
  Write(whole, static_cast<std::size_t>(cheapest - whole.cost.begin()));
  stream_.Finish(result.length, false);
}

// Setting the token count right costs nearly always that little near the end, at most a 2000th
// more than the cheapest split of any token count, which no split into whole groups undercuts;
// where it does not (long stretches of repeats, say), the caller splits all of the pending bytes
// into whole groups.
bool ILastStretch::EndInWholeGroups(PassResult& result, const std::array<Cost, kGroup>& wholeEnd) {
  Split<AnyCount>& settled = room_;
  Parse<AnyCount>(matches_, n_, {0}, kUnreachable, settled);
  std::size_t from = 0;
  std::size_t tokens = stream_.Open();
  Cost before = 0;
  while (from < n_ - kWholeRoom) {
    const std::size_t step = settled.steps[from][0];
    before += step > 1 ? kReferenceCost : kLiteralCost;
    from += step;
    ++tokens;
  }
  Split<WholeGroups> last;
  Parse<WholeGroups>(matches_ + from, n_ - from, wholeEnd, kUnreachable, last);
  const std::size_t residue = (kGroup - tokens % kGroup) % kGroup;
  const Cost cheapest = settled.cost[0];
  if (last.cost[residue] >= kUnreachable ||
      before + last.cost[residue] > cheapest + cheapest / 2000) {
    return false;
  }
  for (std::size_t i = 0; i < from; i += settled.steps[i][0]) Token(i, settled.steps[i][0]);
  Write(last, residue, from);
  stream_.Finish(result.length, false);
  result.outcome = Outcome::kWhole;
  result.final = true;
  return true;
}

template <class CostOf>
std::size_t ILastStretch::CheapestFixUp(CostOf costOf) const {
  if (costOf(0) < kUnreachable) return 0;
  const FixUps& fixUps = stream_.Fixes();
  std::size_t best = kGroup;
  Cost bestCost = kUnreachable;
  for (std::size_t added = 1; added < kGroup; ++added) {
    const Cost cost = costOf(added);
    if (cost >= kUnreachable || fixUps[added].extra >= kUnreachable) continue;
    if (fixUps[added].extra + cost < bestCost) {
      bestCost = fixUps[added].extra + cost;
      best = added;
    }
  }
  return best;
}

template <class Shape>
void ILastStretch::Conclude(PassResult& result, const Split<Shape>& split, std::size_t state,
                            std::size_t added, bool cut) {
  Write(split, state);
  result.final = added == 0;
  result.cut = cut;
  if (!result.final) result.turns = stream_.Fixes()[added].turns;
  stream_.Finish(result.length, cut && result.final);
}

template <class Shape>
void ILastStretch::Write(const Split<Shape>& split, std::size_t state, std::size_t from) {
  for (std::size_t i = from; i < n_;) {
    const std::size_t step = split.steps[i - from][state];
    Token(i, step);
    i += step;
    state = Shape::After(state, step > 1);
  }
}

}  // namespace pack
