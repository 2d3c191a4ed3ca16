#include "pack/FixUps.h"

#include <algorithm>
#include <utility>

namespace pack {

void FixUps::Add(const SettledReference& reference) {
  const std::size_t length = reference.length;
  std::array<FixUp, kGroup> next = fixUps_;
  bool changed = false;
  for (std::size_t from = 0; from < kGroup; ++from) {
    if (fixUps_[from].extra >= kUnreachable) continue;
    // k leading literals then the rest of the copy, or all of it as literals.
    for (std::size_t literals = 1; literals <= length; ++literals) {
      if (literals + lzss::kMinMatch > length && literals != length) continue;
      const std::size_t added = literals == length ? length - 1 : literals;
      // At most a longest reference's bytes, so the products stay small.
      const auto count = static_cast<Cost>(literals);
      const Cost extra =
          literals == length ? kLiteralCost * count - kReferenceCost : kLiteralCost * count;
      FixUp& to = next[(from + added) % kGroup];
      // Among equal costs the later references, so that the fix-up pass copies more groups as
      // they are.
      if (fixUps_[from].extra + extra <= to.extra) {
        to.extra = fixUps_[from].extra + extra;
        to.turns = fixUps_[from].turns;
        to.turns.push_back(Turn{reference, static_cast<std::uint8_t>(literals)});
        changed = true;
      }
    }
  }
  if (!changed) return;
  fixUps_ = std::move(next);
  // A few bytes at most are to be won past this point, so the search stops.
  done_ = std::all_of(fixUps_.begin(), fixUps_.end(),
                      [](const FixUp& fixUp) { return fixUp.extra <= 8 * kLiteralCost; });
}

void FixUps::PreferLater(const FixUps& later) {
  for (std::size_t added = 0; added < kGroup; ++added) {
    if (later.fixUps_[added].extra <= fixUps_[added].extra) fixUps_[added] = later.fixUps_[added];
  }
}

}  // namespace pack
