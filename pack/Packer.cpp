#include "pack/Packer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "format/LzssFormat.h"
#include "pack/IMemorySink.h"
#include "stream/IException.h"

namespace pack {
namespace {

// Costs in bits: a token's bytes plus its bit in the flag byte. A split of one stretch (at most
// kPending bytes, 17 bits each) stays far below the unreachable mark.
using Cost = std::uint32_t;
constexpr Cost kLiteralCost = 9;
constexpr Cost kReferenceCost = 17;
// Far above any real cost yet far from overflow, so sums with it stay comparable.
constexpr Cost kUnreachable = std::numeric_limits<Cost>::max() / 4;

constexpr std::size_t kGroup = lzss::kTokensPerGroup;
constexpr std::size_t kMinMatch = lzss::kMinMatch;
constexpr std::uint64_t kWindow = lzss::kWindowSize;
constexpr std::uint64_t kMaxMatch = lzss::kMaxMatch;
// Costs are needed for the next kMaxMatch positions only; a power of two keeps the index cheap.
constexpr std::size_t kRing = 32;
static_assert(kRing > lzss::kMaxMatch, "the ring must hold a position and a longest reference on");

// Input bytes matched but not yet written. The cheapest split of the first ones is settled
// once this many wait, looking kLookahead bytes past them; the last ones are split at the end
// so that the tokens come out right. This, the window and one read are all of the input held.
constexpr std::size_t kPending = std::size_t{256} << 10;
constexpr std::size_t kLookahead = std::size_t{4} << 10;
constexpr std::size_t kReadChunk = std::size_t{64} << 10;
// Packed bytes gathered before they go to the sink.
constexpr std::size_t kWriteChunk = std::size_t{64} << 10;

// A group that ends in the lone first byte of a reference: the decoder reads it only with at
// least 9 bytes left, so the flag byte, the tokens before the cut and that byte make 9 or more,
// and the tokens before the cut are at least 7 bytes. A state is the tokens of the group so far
// and its references, counted up to the 3 that 4 tokens need.
constexpr std::size_t kRefsCounted = 4;
constexpr std::size_t kCutStates = kGroup * kRefsCounted;
constexpr std::size_t CutState(std::size_t tokens, std::size_t refs) {
  return tokens * kRefsCounted + refs;
}
constexpr bool CutEndsHere(std::size_t tokens, std::size_t refs) {
  return tokens >= 1 && tokens + refs >= lzss::kMinGroupRemain - 2;
}
// The flag bits of the missing tokens and the reference's first byte.
constexpr Cost CutEndCost(std::size_t tokens) { return static_cast<Cost>(kGroup - tokens) + 8; }

// What a split of a stretch must come to, as states that each token moves on. Each has kStates
// states and After(state, reference), the state after a literal or a reference in that state.

// The cheapest split, whatever its token count.
struct AnyCount {
  static constexpr std::size_t kStates = 1;
  static constexpr std::size_t After(std::size_t /*state*/, bool /*reference*/) { return 0; }
};

// Whole groups: the state is the count of tokens still to come, modulo 8.
struct WholeGroups {
  static constexpr std::size_t kStates = kGroup;
  static constexpr std::size_t After(std::size_t state, bool /*reference*/) {
    return (state + kGroup - 1) % kGroup;
  }
};

// Whole groups, then a cut one: the state is the open group's tokens and references so far.
struct CutGroup {
  static constexpr std::size_t kStates = kCutStates;
  static constexpr std::size_t After(std::size_t state, bool reference) {
    const std::size_t tokens = state / kRefsCounted;
    const std::size_t refs = state % kRefsCounted;
    if (tokens + 1 == kGroup) return CutState(0, 0);
    return CutState(tokens + 1, reference ? std::min(refs + 1, kRefsCounted - 1) : refs);
  }
};

// The cheapest split of a stretch in each state of a shape: per position and state the length of
// the token that starts there (1 for a literal), and per state the cost of the whole stretch.
template <class Shape>
struct Split {
  std::vector<std::array<std::uint8_t, Shape::kStates>> steps;
  std::array<Cost, Shape::kStates> cost{};
};

// Splits matches[0, n) into literals and references of the matched distance, from the end back,
// at the fewest bits for each start state. atEnd holds the cost per state at n; a token that
// reaches past n costs `beyond` from there (0 where the stretch goes on, unreachable at the
// input's end, where no match reaches past it).
//
// The references at i end anywhere in [i + 3, i + length], and because each match is at least the
// one before it less a byte, that range's far end never grows as i falls: the cheapest end in it
// comes from a window that slides one way, kept per state in a queue of falling cost from its near
// end to its far one. Among equal costs the longer reference, and a literal before a reference.
template <class Shape>
void Parse(const std::vector<Match>& matches, std::size_t n,
           const std::array<Cost, Shape::kStates>& atEnd, Cost beyond, Split<Shape>& split) {
  constexpr std::size_t kStates = Shape::kStates;
  // A queue entry: where a reference would end and the cost from there.
  struct End {
    std::size_t at;
    Cost cost;
  };
  constexpr std::size_t kQueue = kRing;
  static_assert(kQueue >= lzss::kMaxMatch - lzss::kMinMatch + 1, "a queue holds a window of ends");
  struct Queue {
    std::array<End, kQueue> ends;
    // Entries [near, far) modulo kQueue; entries enter at the near end and leave at the far one.
    std::size_t near = 0;
    std::size_t far = 0;
  };
  std::array<Queue, kStates> queues{};
  std::array<std::array<Cost, kStates>, kRing> cost{};
  for (auto& row : cost) row.fill(beyond);
  cost[n % kRing] = atEnd;
  split.steps.resize(n);
  for (std::size_t i = n; i-- > 0;) {
    const std::size_t length = matches[i].length;
    const std::size_t reach = length >= kMinMatch ? i + length : i + kMinMatch - 1;
    const std::size_t newEnd = i + kMinMatch;
    std::array<Cost, kStates>& here = cost[i % kRing];
    const std::array<Cost, kStates>& next = cost[(i + 1) % kRing];
    const std::array<Cost, kStates>& atNewEnd = cost[newEnd % kRing];
    for (std::size_t state = 0; state < kStates; ++state) {
      Queue& queue = queues[state];
      // Ends past the reach of this position are past that of every earlier one too.
      while (queue.far != queue.near && queue.ends[(queue.far - 1) % kQueue].at > reach) {
        --queue.far;
      }
      if (newEnd <= reach) {
        const Cost fresh = newEnd <= n ? atNewEnd[state] : beyond;
        while (queue.far != queue.near && queue.ends[queue.near % kQueue].cost > fresh) {
          ++queue.near;
        }
        queue.ends[(queue.near + kQueue - 1) % kQueue] = {newEnd, fresh};
        if (queue.near == 0) {
          queue.near += kQueue;
          queue.far += kQueue;
        }
        --queue.near;
      }
    }
    std::array<std::uint8_t, kStates>& step = split.steps[i];
    for (std::size_t state = 0; state < kStates; ++state) {
      Cost best = next[Shape::After(state, false)] + kLiteralCost;
      std::uint8_t chosen = 1;
      const Queue& queue = queues[Shape::After(state, true)];
      if (queue.far != queue.near) {
        const End& end = queue.ends[(queue.far - 1) % kQueue];
        if (end.cost + kReferenceCost < best) {
          best = end.cost + kReferenceCost;
          chosen = static_cast<std::uint8_t>(end.at - i);
        }
      }
      here[state] = std::min(best, kUnreachable);
      step[state] = chosen;
    }
  }
  split.cost = cost[0];
}

// Packed bytes and the group being filled; the token count so far decides the shape of the end.
class Emitter {
 public:
  explicit Emitter(IPackSink& sink) : sink_(sink) {
    // The length is known at the end only; the header's place is kept until then.
    out_.assign(lzss::kHeaderSize, 0);
  }

  void Literal(std::uint8_t byte) {
    flags_ |= 1u << count_;
    group_[groupLength_++] = byte;
    Next();
  }

  // A reference of length bytes at input offset `offset` copying from distance bytes back.
  void Reference(std::uint64_t offset, std::uint64_t distance, std::uint64_t length) {
    constexpr std::uint64_t kMask = lzss::kWindowMask;
    // The decoder stores byte i at kWindowStart + i, so the source sits `distance` before.
    const auto position =
        static_cast<int>((lzss::kWindowStart + (offset & kMask) + kWindow - distance) & kMask);
    group_[groupLength_++] = lzss::ReferenceFirstByte(position);
    group_[groupLength_++] = lzss::ReferenceSecondByte(position, static_cast<int>(length));
    Next();
  }

  // Tokens in the group being filled.
  std::size_t Open() const { return count_; }

  // Ends the stream after the tokens so far: with nothing more when they fill whole groups, with
  // the first byte of a reference when cut, else (for a pass that is read back) as they are.
  void Finish(std::uint64_t length, bool cut) {
    if (count_ > 0) {
      if (cut) group_[groupLength_++] = 0;
      group_[0] = static_cast<std::uint8_t>(flags_);
      out_.insert(out_.end(), group_.begin(),
                  group_.begin() + static_cast<std::ptrdiff_t>(groupLength_));
    }
    Flush();
    std::uint8_t header[lzss::kHeaderSize];
    // Byte by byte, so the header reads the same whatever the host's byte order.
    for (int k = 0; k < lzss::kHeaderSize; ++k) {
      header[k] = static_cast<std::uint8_t>((length >> (8 * k)) & 0xFF);
    }
    sink_.Overwrite(0, header, sizeof header);
  }

 private:
  void Next() {
    if (++count_ < kGroup) return;
    group_[0] = static_cast<std::uint8_t>(flags_);
    out_.insert(out_.end(), group_.begin(),
                group_.begin() + static_cast<std::ptrdiff_t>(groupLength_));
    count_ = 0;
    flags_ = 0;
    groupLength_ = 1;
    if (out_.size() >= kWriteChunk) Flush();
  }

  void Flush() {
    if (!out_.empty()) sink_.Append(out_.data(), out_.size());
    out_.clear();
  }

  IPackSink& sink_;
  std::vector<std::uint8_t> out_;
  std::array<std::uint8_t, 1 + 2 * kGroup> group_{};
  std::size_t groupLength_ = 1;
  std::size_t count_ = 0;
  unsigned flags_ = 0;
};

// A reference of the settled split turned into leading literals: it adds that many tokens, or
// one fewer when all of its bytes become literals.
struct Device {
  std::uint64_t offset = 0;
  std::uint8_t literals = 0;
};

// The cheapest known way to add some number of tokens, modulo 8, to the settled split.
struct Shift {
  Cost extra = kUnreachable;
  std::vector<Device> devices;
};

// Token counts reachable, modulo 8, by re-splitting settled references one by one.
class Shifts {
 public:
  Shifts() { shifts_[0].extra = 0; }

  // Takes in a settled reference of length bytes at offset.
  void Add(std::uint64_t offset, std::size_t length) {
    if (done_) return;
    std::array<Shift, kGroup> next = shifts_;
    bool changed = false;
    for (std::size_t from = 0; from < kGroup; ++from) {
      if (shifts_[from].extra >= kUnreachable) continue;
      // k leading literals then the rest of the copy, or all of it as literals.
      for (std::size_t literals = 1; literals <= length; ++literals) {
        if (literals + kMinMatch > length && literals != length) continue;
        const std::size_t added = literals == length ? length - 1 : literals;
        // At most a longest reference's bytes, so the products stay small.
        const auto bytes = static_cast<Cost>(literals);
        const Cost extra =
            literals == length ? kLiteralCost * bytes - kReferenceCost : kLiteralCost * bytes;
        Shift& to = next[(from + added) % kGroup];
        if (shifts_[from].extra + extra < to.extra) {
          to.extra = shifts_[from].extra + extra;
          to.devices = shifts_[from].devices;
          to.devices.push_back({offset, static_cast<std::uint8_t>(literals)});
          changed = true;
        }
      }
    }
    if (!changed) return;
    shifts_ = std::move(next);
    // A few bytes at most are to be won past this point, so the search stops.
    done_ = std::all_of(shifts_.begin(), shifts_.end(),
                        [](const Shift& shift) { return shift.extra <= 8 * kLiteralCost; });
  }

  const Shift& operator[](std::size_t added) const { return shifts_[added]; }

 private:
  std::array<Shift, kGroup> shifts_;
  bool done_ = false;
};

// What one pass over the input made of it.
struct PassResult {
  Outcome outcome = Outcome::kUnspellable;
  std::uint64_t length = 0;
  // A complete stream: the packed file when final, else one that decodes to the input when read
  // token by token, for the next pass to read back.
  std::unique_ptr<IPackSink> sink;
  bool final = false;
  bool bounded = false;
  // Re-splits of settled references that the next pass must make for the chosen outcome.
  std::vector<Device> devices;
};

// One pass: reads the input, matches every position, settles and writes the cheapest split as
// it goes, and arranges the last stretch. With devices given, it makes those re-splits.
class Pass {
 public:
  Pass(IByteSource& input, std::uint64_t expectedSize, const PackOptions& options,
       std::size_t chainSteps, const std::vector<Device>* devices, std::unique_ptr<IPackSink> sink)
      : input_(input),
        expectedSize_(expectedSize),
        options_(options),
        finder_(chainSteps),
        devices_(devices),
        sink_(std::move(sink)),
        emitter_(*sink_) {
    history_.assign(kWindow, 0);
  }

  PassResult Run() {
    PassResult result;
    for (;;) {
      const std::uint64_t end = base_ + history_.size();
      const std::uint64_t ready = eof_ ? end : (end > kMaxMatch ? end - kMaxMatch : 0);
      while (matched_ < ready && pending_.size() < kPending) {
        pending_.push_back(finder_.Next(history_.data(), base_, matched_, end));
        ++matched_;
      }
      if (pending_.size() >= kPending) {
        Settle();
        continue;
      }
      if (eof_) break;
      if (!ReadMore()) {
        result.outcome = Outcome::kTooLong;
        result.length = options_.maxLength + 1;
        return result;
      }
    }
    result.length = matched_ - kWindow;
    result.bounded = finder_.Bounded();
    Finish(result);
    result.sink = std::move(sink_);
    return result;
  }

 private:
  // Reads one more chunk; false once the input passes the longest length allowed.
  bool ReadMore() {
    const std::size_t kept = history_.size();
    history_.resize(kept + kReadChunk);
    const std::size_t got = input_.Read(history_.data() + kept, kReadChunk);
    history_.resize(kept + got);
    if (got == 0) eof_ = true;
    const std::uint64_t consumed = base_ + history_.size() - kWindow;
    if (options_.progress && got > 0) options_.progress(consumed, expectedSize_);
    return consumed <= options_.maxLength;
  }

  std::uint8_t ByteAt(std::uint64_t position) const {
    return history_[static_cast<std::size_t>(position - base_)];
  }

  // Writes the token of step bytes at pending index i, making a re-split asked for there.
  void Emit(std::size_t i, std::size_t step) {
    const std::uint64_t position = pendingStart_ + i;
    const std::uint64_t offset = position - kWindow;
    if (step == 1) {
      emitter_.Literal(ByteAt(position));
      return;
    }
    std::size_t literals = 0;
    if (devices_ != nullptr && nextDevice_ < devices_->size() &&
        (*devices_)[nextDevice_].offset == offset) {
      literals = (*devices_)[nextDevice_++].literals;
    }
    for (std::size_t k = 0; k < literals; ++k) emitter_.Literal(ByteAt(position + k));
    if (literals < step) {
      emitter_.Reference(offset + literals, pending_[i].distance, step - literals);
    }
  }

  // Writes the cheapest split of the first pending bytes, keeping kLookahead bytes back: a
  // reference near the stretch's end may reach into bytes still to come, free from there.
  void Settle() {
    Parse<AnyCount>(pending_, pending_.size(), {0}, 0, settled_);
    const std::size_t limit = pending_.size() - kLookahead;
    std::size_t i = 0;
    while (i < limit) {
      const std::size_t step = settled_.steps[i][0];
      if (step > 1 && devices_ == nullptr) shifts_.Add(pendingStart_ + i - kWindow, step);
      Emit(i, step);
      i += step;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(i));
    pendingStart_ += i;
    // Matching looks back a window from the pending bytes on; older bytes go.
    const std::uint64_t keep = pendingStart_ - kWindow;
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(keep - base_));
    base_ = keep;
  }

  // Arranges the pending bytes and ends the stream: whole groups if some shift allows them,
  // else a cut group, preferring the split as settled; else the cheapest, to be read back.
  void Finish(PassResult& result) {
    const std::size_t n = pending_.size();
    // Per residue r, the cheapest split of the pending bytes into a token count of r modulo 8.
    std::array<Cost, kGroup> wholeEnd;
    wholeEnd.fill(kUnreachable);
    wholeEnd[0] = 0;
    Split<WholeGroups> whole;
    Parse<WholeGroups>(pending_, n, wholeEnd, kUnreachable, whole);
    const std::array<Cost, kGroup>& atStart = whole.cost;
    // Tokens the pending ones must add so that a shift of `added` tokens makes whole groups.
    auto needed = [&](std::size_t added) {
      return (kGroup - (emitter_.Open() + added) % kGroup) % kGroup;
    };
    if (atStart[needed(0)] < kUnreachable) {
      WriteSplit(whole, needed(0), result.length, false);
      result.outcome = Outcome::kWhole;
      result.final = true;
      return;
    }
    // Other shifts are re-splits of the settled part, for a next pass to make; only a pass that
    // makes none looks for them.
    const std::size_t shiftsTried = devices_ == nullptr ? kGroup : 1;
    std::size_t bestShift = kGroup;
    Cost bestCost = kUnreachable;
    for (std::size_t added = 1; added < shiftsTried; ++added) {
      const Cost cost = shifts_[added].extra + atStart[needed(added)];
      if (cost < bestCost) {
        bestCost = cost;
        bestShift = added;
      }
    }
    if (bestShift < kGroup) {
      result.outcome = Outcome::kWhole;
    } else {
      bestShift = ArrangeCut(result, shiftsTried);
      if (result.final) return;
      result.outcome = bestShift < kGroup ? Outcome::kCut : Outcome::kUnspellable;
    }
    if (bestShift < kGroup) result.devices = shifts_[bestShift].devices;
    // Any split decodes when read back token by token.
    const auto* const cheapest = std::min_element(atStart.begin(), atStart.end());
    WriteSplit(whole, static_cast<std::size_t>(cheapest - atStart.begin()), result.length, false);
  }

  // Writes the pending bytes along a split from the given start state and ends the stream of
  // length input bytes, cut after them or not.
  template <class Shape>
  void WriteSplit(const Split<Shape>& split, std::size_t state, std::uint64_t length, bool cut) {
    for (std::size_t i = 0; i < pending_.size();) {
      const std::size_t step = split.steps[i][state];
      Emit(i, step);
      i += step;
      state = Shape::After(state, step > 1);
    }
    emitter_.Finish(length, cut);
  }

  // Ends the stream in a cut group when the settled split allows one, marking result final;
  // otherwise returns the cheapest shift that allows one, or kGroup when none does.
  std::size_t ArrangeCut(PassResult& result, std::size_t shiftsTried) {
    std::array<Cost, kCutStates> cutEnd;
    cutEnd.fill(kUnreachable);
    for (std::size_t tokens = 0; tokens < kGroup; ++tokens) {
      for (std::size_t refs = 0; refs < kRefsCounted; ++refs) {
        if (CutEndsHere(tokens, refs)) cutEnd[CutState(tokens, refs)] = CutEndCost(tokens);
      }
    }
    Split<CutGroup> cut;
    Parse<CutGroup>(pending_, pending_.size(), cutEnd, kUnreachable, cut);
    // The group open at the start holds the settled tokens since its flag byte; their
    // references do not matter, since the pending bytes are either the whole input or far more
    // than a group can cover.
    const std::size_t open = emitter_.Open();
    if (cut.cost[CutState(open, 0)] < kUnreachable) {
      WriteSplit(cut, CutState(open, 0), result.length, true);
      result.outcome = Outcome::kCut;
      result.final = true;
      return 0;
    }
    std::size_t bestShift = kGroup;
    Cost bestCost = kUnreachable;
    for (std::size_t added = 1; added < shiftsTried; ++added) {
      const Cost total = shifts_[added].extra + cut.cost[CutState((open + added) % kGroup, 0)];
      if (total < bestCost) {
        bestCost = total;
        bestShift = added;
      }
    }
    return bestShift;
  }

  IByteSource& input_;
  std::uint64_t expectedSize_;
  const PackOptions& options_;
  IMatchFinder finder_;
  const std::vector<Device>* devices_;
  std::size_t nextDevice_ = 0;
  std::unique_ptr<IPackSink> sink_;
  Emitter emitter_;
  Shifts shifts_;
  // Bytes from history position base_ on; the first window of them are the zeros before the
  // input.
  std::vector<std::uint8_t> history_;
  std::uint64_t base_ = 0;
  bool eof_ = false;
  // Next position to match, and the first position whose token is not written yet.
  std::uint64_t matched_ = kWindow;
  std::uint64_t pendingStart_ = kWindow;
  std::vector<Match> pending_;
  Split<AnyCount> settled_;
};

// The input again, decoded token by token from a stream that a pass wrote.
class ReadBack : public IByteSource {
 public:
  explicit ReadBack(IPackSink& sink) : sink_(sink) {
    std::uint8_t header[lzss::kHeaderSize] = {};
    if (sink_.ReadAt(0, header, sizeof header) != sizeof header) Broken();
    for (int k = 0; k < lzss::kHeaderSize; ++k) {
      length_ |= std::uint64_t{header[k]} << (8 * k);
    }
    at_ = lzss::kHeaderSize;
  }

  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    std::size_t done = 0;
    while (done < length && produced_ < length_) {
      if (copyLeft_ > 0) {
        Produce(window_[copyFrom_]);
        copyFrom_ = (copyFrom_ + 1) & lzss::kWindowMask;
        --copyLeft_;
      } else {
        if (bit_ == kGroup) {
          flags_ = Byte();
          bit_ = 0;
        }
        if ((flags_ >> bit_++) & 1u) {
          Produce(Byte());
        } else {
          const std::uint8_t b1 = Byte();
          const std::uint8_t b2 = Byte();
          copyFrom_ = static_cast<std::size_t>(lzss::ReferencePosition(b1, b2));
          copyLeft_ = static_cast<std::size_t>(lzss::ReferenceLength(b2));
          continue;
        }
      }
      bytes[done++] = last_;
    }
    return done;
  }

 private:
  [[noreturn]] static void Broken() {
    throw IException(__FILE__, __LINE__, "a pass's own stream does not read back");
  }

  std::uint8_t Byte() {
    if (chunkAt_ == chunk_.size()) {
      chunk_.resize(kReadChunk);
      const std::size_t got = sink_.ReadAt(at_, chunk_.data(), chunk_.size());
      if (got == 0) Broken();
      chunk_.resize(got);
      at_ += got;
      chunkAt_ = 0;
    }
    return chunk_[chunkAt_++];
  }

  void Produce(std::uint8_t byte) {
    window_[writePos_] = byte;
    writePos_ = (writePos_ + 1) & lzss::kWindowMask;
    last_ = byte;
    ++produced_;
  }

  IPackSink& sink_;
  std::uint64_t length_ = 0;
  std::uint64_t produced_ = 0;
  std::uint64_t at_ = 0;
  std::vector<std::uint8_t> chunk_;
  std::size_t chunkAt_ = 0;
  std::array<std::uint8_t, lzss::kWindowSize> window_{};
  std::size_t writePos_ = lzss::kWindowStart;
  unsigned flags_ = 0;
  std::size_t bit_ = kGroup;
  std::size_t copyFrom_ = 0;
  std::size_t copyLeft_ = 0;
  std::uint8_t last_ = 0;
};

}  // namespace

StreamResult PackStream(IByteSource& input, std::uint64_t expectedSize, const SinkFactory& newSink,
                        const PackOptions& options) {
  StreamResult result;
  if (expectedSize != kUnknownSize && expectedSize > options.maxLength) {
    result.outcome = Outcome::kTooLong;
    result.length = expectedSize;
    return result;
  }
  PassResult pass =
      Pass(input, expectedSize, options, options.chainSteps, nullptr, newSink()).Run();
  // Whether an arrangement exists depends on the longest match at each position, so a search
  // that may have missed some gets one exhaustive pass before it settles for less.
  std::size_t steps = options.chainSteps;
  if (pass.outcome != Outcome::kTooLong && pass.outcome != Outcome::kWhole && pass.bounded) {
    steps = kAllCandidates;
    ReadBack again(*pass.sink);
    pass = Pass(again, expectedSize, options, steps, nullptr, newSink()).Run();
  }
  if (!pass.final && !pass.devices.empty()) {
    ReadBack again(*pass.sink);
    const std::vector<Device> devices = std::move(pass.devices);
    pass = Pass(again, expectedSize, options, steps, &devices, newSink()).Run();
  }
  result.outcome = pass.outcome;
  result.length = pass.length;
  if (pass.final) result.sink = std::move(pass.sink);
  if ((result.outcome == Outcome::kWhole || result.outcome == Outcome::kCut) && !result.sink) {
    throw IException(__FILE__, __LINE__, "the packer's passes disagree");
  }
  return result;
}

std::string OutcomeMessage(Outcome outcome, std::uint64_t length, bool lengthKnown) {
  switch (outcome) {
    case Outcome::kWhole:
      return "";
    case Outcome::kCut:
      return "note: the last group is cut inside a reference, so the trace of decoding this file "
             "ends in \"### EOF\"; every byte decodes exactly";
    case Outcome::kUnspellable:
      return "cannot pack " + std::to_string(length) +
             " bytes: the decoder ignores a last stretch of 8 bytes or fewer, and these bytes "
             "have too few repeats to make the stream end exactly; append bytes, if the file's "
             "own format allows it, and pack again";
    case Outcome::kTooLong:
      if (lengthKnown) {
        return "cannot pack " + std::to_string(length) +
               " bytes: the length does not fit the 32-bit header, which states at most " +
               std::to_string(kMaxLength);
      }
      return "cannot pack more than " + std::to_string(kMaxLength) +
             " bytes: the input goes on past the longest length the 32-bit header can state";
  }
  return "";
}

namespace {

class MemorySource : public IByteSource {
 public:
  explicit MemorySource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::size_t Read(std::uint8_t* bytes, std::size_t length) override {
    const std::size_t count = std::min(length, bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, bytes);
    at_ += count;
    return count;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

}  // namespace

PackResult Pack(const std::vector<std::uint8_t>& input, std::size_t chainSteps) {
  MemorySource source(input);
  PackOptions options;
  options.chainSteps = chainSteps;
  StreamResult packed = PackStream(
      source, input.size(), [] { return std::make_unique<IMemorySink>(); }, options);
  PackResult result;
  result.outcome = packed.outcome;
  if (packed.sink) {
    result.bytes = std::move(dynamic_cast<IMemorySink&>(*packed.sink).Bytes());
  } else {
    result.error = OutcomeMessage(packed.outcome, packed.length, true);
  }
  return result;
}

}  // namespace pack
