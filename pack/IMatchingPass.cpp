#include "pack/IMatchingPass.h"

#include <algorithm>

#include "format/LzssFormat.h"
#include "pack/ILastStretch.h"

namespace pack {
namespace {

constexpr std::uint64_t kWindow = lzss::kWindowSize;

// Input bytes matched but not yet written. The cheapest split of the first ones is settled
// once this many wait, looking kLookahead bytes past them; the last ones are split at the end
// so that the tokens come out right. This, the window and one read are all of the input held.
constexpr std::size_t kPending = kMaxStretch;
constexpr std::size_t kLookahead = std::size_t{4} << 10;

}  // namespace

IMatchingPass::IMatchingPass(PackPass pass, IChunkSource& input, std::uint64_t expectedSize,
                             const PackOptions& options, std::size_t chainSteps, IPackSink& sink)
    : pass_(pass),
      input_(input),
      expectedSize_(expectedSize),
      options_(options),
      finder_(chainSteps, expectedSize),
      stream_(sink),
      history_(kPending),
      matched_(kWindow),
      pendingStart_(kWindow) {
  pending_.reserve(kPending);
}

PassResult IMatchingPass::Run() {
  PassResult result;
  for (;;) {
    const std::uint64_t end = history_.End();
    const std::uint64_t ready =
        history_.Ended() ? end : (end > lzss::kMaxMatch ? end - lzss::kMaxMatch : 0);
    if (matched_ < ready && pending_.size() < kPending) {
      const auto count = static_cast<std::size_t>(
          std::min<std::uint64_t>(ready - matched_, kPending - pending_.size()));
      const std::size_t from = pending_.size();
      pending_.resize(from + count);
      finder_.Find(history_.Bytes(), history_.Base(), matched_, count, end, pending_.data() + from);
      matched_ += count;
    }
    if (pending_.size() >= kPending) {
      Settle();
      continue;
    }
    if (history_.Ended()) break;
    if (!ReadMore()) {
      result.outcome = Outcome::kTooLong;
      result.length = options_.maxLength + 1;
      return result;
    }
  }
  result.length = matched_ - kWindow;
  result.bounded = finder_.Bounded();
  ILastStretch last(pending_.data(), pending_.size(), history_.From(pendingStart_),
                    pendingStart_ - kWindow, stream_, split_);
  last.End(result);
  return result;
}

bool IMatchingPass::ReadMore() {
  const std::size_t got = history_.Read(input_);
  const std::uint64_t consumed = history_.End() - kWindow;
  if (options_.progress && got > 0) options_.progress(pass_, consumed, expectedSize_);
  return consumed <= options_.maxLength;
}

// A reference near the stretch's end may reach into bytes still to come, free from there, so the
// last kLookahead bytes wait for the next stretch.
void IMatchingPass::Settle() {
  Parse<AnyCount>(pending_.data(), pending_.size(), {0}, 0, split_);
  const std::size_t limit = pending_.size() - kLookahead;
  const std::uint8_t* const bytes = history_.From(pendingStart_);
  const std::uint64_t offset = pendingStart_ - kWindow;
  std::size_t i = 0;
  while (i < limit) {
    const std::size_t step = split_.steps[i][0];
    if (step == 1) {
      stream_.Literal(offset + i, bytes[i]);
    } else {
      stream_.Settle(offset + i, pending_[i].distance, step, bytes + i);
    }
    i += step;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(i));
  pendingStart_ += i;
  // Matching looks back a window from the pending bytes on; older bytes go.
  history_.Forget(pendingStart_ - kWindow);
}

}  // namespace pack
