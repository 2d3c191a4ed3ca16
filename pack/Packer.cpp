// The pass driver: the passes that read the input, match it and settle its split as they go, the
// second pass that reads a first pass's stream back through the decoder, the re-split that fixes
// a stream's token count, and PackStream, which runs them. The parse (Parse.h) and the output
// (IGroupWriter.h) are apart, so that this file holds only the order in which they are used.
#include "pack/Packer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "format/LzssFormat.h"
#include "pack/IGroupWriter.h"
#include "pack/IMemorySink.h"
#include "pack/IReadBack.h"
#include "pack/Parse.h"
#include "stream/ByteOrder.h"
#include "stream/IException.h"

namespace pack {
namespace {

constexpr std::size_t kMinMatch = lzss::kMinMatch;
constexpr std::uint64_t kWindow = lzss::kWindowSize;
constexpr std::uint64_t kMaxMatch = lzss::kMaxMatch;

// Input bytes matched but not yet written. The cheapest split of the first ones is settled
// once this many wait, looking kLookahead bytes past them; the last ones are split at the end
// so that the tokens come out right. This, the window and one read are all of the input held.
constexpr std::size_t kPending = kMaxStretch;
constexpr std::size_t kLookahead = std::size_t{4} << 10;
// The last stretch is split cheapest but for its last this many bytes, which the split into whole
// groups goes over (all of it when shorter, or when setting the token count right there costs
// too much).
constexpr std::size_t kWholeRoom = std::size_t{16} << 10;
constexpr std::size_t kReadChunk = std::size_t{64} << 10;
// Input bytes held at most: the window, a stretch, the bytes matching looks ahead and one read.
constexpr std::size_t kHistory = lzss::kWindowSize + kPending + lzss::kMaxMatch + kReadChunk;

// Where a group of the stream starts: its flag byte's offset in the stream, and the input offset
// of its first token.
struct GroupStart {
  std::uint64_t stream = 0;
  std::uint64_t input = 0;
};

// A settled reference: its input offset and bytes, and the group it is in, before which a second
// pass copies the groups as they are.
struct Settled {
  std::uint64_t offset = 0;
  std::size_t length = 0;
  std::array<std::uint8_t, lzss::kMaxMatch> bytes{};
  GroupStart group;
};

// A settled reference turned into leading literals: it adds that many tokens, or one fewer when
// all of its bytes become literals.
struct Device {
  Settled reference;
  std::uint8_t literals = 0;
};

// Settled references kept to the end, the latest ones: re-splitting one of them leaves all the
// groups before it as they are.
constexpr std::size_t kLatest = 64;

// The cheapest known way to add some number of tokens, modulo 8, to the settled split.
struct Shift {
  Cost extra = kUnreachable;
  std::vector<Device> devices;
};

// Token counts reachable, modulo 8, by re-splitting settled references one by one.
class Shifts {
 public:
  Shifts() { shifts_[0].extra = 0; }

  // Takes in a settled reference, later than those before.
  void Add(const Settled& reference) {
    const std::size_t length = reference.length;
    std::array<Shift, kGroup> next = shifts_;
    bool changed = false;
    for (std::size_t from = 0; from < kGroup; ++from) {
      if (shifts_[from].extra >= kUnreachable) continue;
      // k leading literals then the rest of the copy, or all of it as literals.
      for (std::size_t literals = 1; literals <= length; ++literals) {
        if (literals + kMinMatch > length && literals != length) continue;
        const std::size_t added = literals == length ? length - 1 : literals;
        // At most a longest reference's bytes, so the products stay small.
        const auto count = static_cast<Cost>(literals);
        const Cost extra =
            literals == length ? kLiteralCost * count - kReferenceCost : kLiteralCost * count;
        Shift& to = next[(from + added) % kGroup];
        // Among equal costs the later references, so that a fix-up pass copies more groups as
        // they are.
        if (shifts_[from].extra + extra <= to.extra) {
          to.extra = shifts_[from].extra + extra;
          to.devices = shifts_[from].devices;
          to.devices.push_back(Device{reference, static_cast<std::uint8_t>(literals)});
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

  // Takes each shift of `later`, made of later references, that costs no more.
  void PreferLater(const Shifts& later) {
    for (std::size_t added = 0; added < kGroup; ++added) {
      if (later.shifts_[added].extra <= shifts_[added].extra) shifts_[added] = later.shifts_[added];
    }
  }

  // True once further references can win only a few bits, so they are no longer taken in.
  bool Done() const { return done_; }

 private:
  std::array<Shift, kGroup> shifts_;
  bool done_ = false;
};

// What one pass made of the input.
struct PassResult {
  Outcome outcome = Outcome::kUnspellable;
  std::uint64_t length = 0;
  // A complete stream: the packed file when final, else one that decodes to the input when read
  // token by token, for the next pass to read back.
  std::unique_ptr<IPackSink> sink;
  bool final = false;
  bool bounded = false;
  // Re-splits of settled references that make the outcome; the stream's last stretch is already
  // split for them, so a copy that makes them, cut at the end if so, is the packed file.
  std::vector<Device> devices;
  bool cut = false;
};

// The matching pass: reads the input, matches every position, settles and writes the cheapest
// split as it goes, and arranges the last stretch.
class Pass {
 public:
  Pass(IByteSource& input, std::uint64_t expectedSize, const PackOptions& options,
       std::size_t chainSteps, std::unique_ptr<IPackSink> sink)
      : input_(input),
        expectedSize_(expectedSize),
        options_(options),
        finder_(chainSteps, expectedSize),
        sink_(std::move(sink)),
        writer_(*sink_) {
    std::fill_n(history_.get(), kWindow, std::uint8_t{0});
    pending_.reserve(kPending);
  }

  PassResult Run() {
    PassResult result;
    for (;;) {
      const std::uint64_t end = base_ + historySize_;
      const std::uint64_t ready = eof_ ? end : (end > kMaxMatch ? end - kMaxMatch : 0);
      if (matched_ < ready && pending_.size() < kPending) {
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(ready - matched_, kPending - pending_.size()));
        const std::size_t from = pending_.size();
        pending_.resize(from + count);
        finder_.Find(history_.get(), base_, matched_, count, end, pending_.data() + from);
        matched_ += count;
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
    const std::size_t got = input_.Read(history_.get() + historySize_, kReadChunk);
    historySize_ += got;
    if (got == 0) eof_ = true;
    const std::uint64_t consumed = base_ + historySize_ - kWindow;
    if (options_.progress && got > 0) options_.progress(consumed, expectedSize_);
    return consumed <= options_.maxLength;
  }

  // Writes the token of step bytes at pending index i.
  void Emit(std::size_t i, std::size_t step) {
    const std::uint64_t position = pendingStart_ + i;
    if (step == 1) {
      writer_.Literal(history_[static_cast<std::size_t>(position - base_)]);
    } else {
      writer_.Reference(position - kWindow, pending_[i].distance, step);
    }
    if (writer_.Open() == 0) groupInput_ = position + step - kWindow;
  }

  // Writes the cheapest split of the first pending bytes, keeping kLookahead bytes back: a
  // reference near the stretch's end may reach into bytes still to come, free from there.
  void Settle() {
    Parse<AnyCount>(pending_.data(), pending_.size(), {0}, 0, settled_);
    const std::size_t limit = pending_.size() - kLookahead;
    std::size_t i = 0;
    while (i < limit) {
      const std::size_t step = settled_.steps[i][0];
      if (step > 1) {
        const std::uint64_t position = pendingStart_ + i;
        Settled& reference = latest_[latestCount_++ % kLatest];
        reference.offset = position - kWindow;
        reference.length = step;
        std::copy_n(&history_[static_cast<std::size_t>(position - base_)], step,
                    reference.bytes.begin());
        reference.group = {writer_.GroupAt(), groupInput_};
        if (!shifts_.Done()) shifts_.Add(reference);
      }
      Emit(i, step);
      i += step;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(i));
    pendingStart_ += i;
    // Matching looks back a window from the pending bytes on; older bytes go.
    const std::uint64_t keep = pendingStart_ - kWindow;
    const auto gone = static_cast<std::size_t>(keep - base_);
    std::memmove(history_.get(), history_.get() + gone, historySize_ - gone);
    historySize_ -= gone;
    base_ = keep;
  }

  // Splits the pending bytes and ends the stream, in the first shape of these that exists: whole
  // groups as settled, whole groups after re-splitting settled references, a cut group as
  // settled, a cut group after re-splitting; else the cheapest split, to be read back.
  void Finish(PassResult& result) {
    const std::size_t n = pending_.size();
    const std::size_t open = writer_.Open();
    std::array<Cost, kGroup> wholeEnd{};
    wholeEnd.fill(kUnreachable);
    wholeEnd[0] = 0;
    if (n > kWholeRoom && EndInWholeGroups(result, wholeEnd)) return;
    PreferLatest();
    // Per residue r, the cheapest split of the pending bytes into a token count of r modulo 8.
    Split<WholeGroups> whole;
    Parse<WholeGroups>(pending_.data(), n, wholeEnd, kUnreachable, whole);
    // The residue that whole groups need after `added` more settled tokens.
    auto residue = [&](std::size_t added) { return (2 * kGroup - open - added) % kGroup; };
    const std::size_t wholeShift =
        CheapestShift([&](std::size_t added) { return whole.cost[residue(added)]; });
    if (wholeShift < kGroup) {
      result.outcome = Outcome::kWhole;
      Conclude(result, whole, residue(wholeShift), wholeShift, false);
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
    Parse<CutGroup>(pending_.data(), n, cutEnd, kUnreachable, cut);
    // The group open at the start holds the settled tokens since its flag byte; their
    // references do not matter, since the pending bytes are either the whole input or far more
    // than a group can cover.
    auto start = [&](std::size_t added) { return CutState((open + added) % kGroup, 0); };
    const std::size_t cutShift =
        CheapestShift([&](std::size_t added) { return cut.cost[start(added)]; });
    if (cutShift < kGroup) {
      result.outcome = Outcome::kCut;
      Conclude(result, cut, start(cutShift), cutShift, true);
      return;
    }
    // Any split decodes when read back token by token.
    const auto* const cheapest = std::min_element(whole.cost.begin(), whole.cost.end());
    WriteSplit(whole, static_cast<std::size_t>(cheapest - whole.cost.begin()));
    writer_.Finish(result.length, false);
  }

  // The cheapest split of the pending bytes, but for their last kWholeRoom or so, which are split
  // into whole groups: true, with the stream ended, when that costs at most a 2000th more than the
  // cheapest split of any token count, which no split into whole groups undercuts. Setting the
  // token count right costs nearly always that little near the end; where it does not (long
  // stretches of repeats, say), the caller splits all of the pending bytes into whole groups.
  bool EndInWholeGroups(PassResult& result, const std::array<Cost, kGroup>& wholeEnd) {
    const std::size_t n = pending_.size();
    Parse<AnyCount>(pending_.data(), n, {0}, kUnreachable, settled_);
    std::size_t from = 0;
    std::size_t tokens = writer_.Open();
    Cost before = 0;
    while (from < n - kWholeRoom) {
      const std::size_t step = settled_.steps[from][0];
      before += step > 1 ? kReferenceCost : kLiteralCost;
      from += step;
      ++tokens;
    }
    Split<WholeGroups> last;
    Parse<WholeGroups>(pending_.data() + from, n - from, wholeEnd, kUnreachable, last);
    const std::size_t residue = (kGroup - tokens % kGroup) % kGroup;
    const Cost cheapest = settled_.cost[0];
    if (last.cost[residue] >= kUnreachable ||
        before + last.cost[residue] > cheapest + cheapest / 2000) {
      return false;
    }
    for (std::size_t i = 0; i < from; i += settled_.steps[i][0]) Emit(i, settled_.steps[i][0]);
    WriteSplit(last, residue, from);
    writer_.Finish(result.length, false);
    result.outcome = Outcome::kWhole;
    result.final = true;
    return true;
  }

  // Re-splits the latest settled references where that costs no more than the earliest ones, so
  // that the copy which makes them leaves more groups as they are.
  void PreferLatest() {
    Shifts latest;
    const std::size_t kept = std::min(latestCount_, kLatest);
    for (std::size_t k = latestCount_ - kept; k < latestCount_; ++k) {
      latest.Add(latest_[k % kLatest]);
    }
    shifts_.PreferLater(latest);
  }

  // 0 when costOf(0) is reachable, which spares a second pass; else the re-split tokens, 1 to 7,
  // for which costOf is reachable at the fewest bits in all; kGroup when there are none.
  template <class CostOf>
  std::size_t CheapestShift(CostOf costOf) const {
    if (costOf(0) < kUnreachable) return 0;
    std::size_t best = kGroup;
    Cost bestCost = kUnreachable;
    for (std::size_t added = 1; added < kGroup; ++added) {
      const Cost cost = costOf(added);
      if (cost >= kUnreachable || shifts_[added].extra >= kUnreachable) continue;
      if (shifts_[added].extra + cost < bestCost) {
        bestCost = shifts_[added].extra + cost;
        best = added;
      }
    }
    return best;
  }

  // Writes the pending bytes along the split from `state` and ends the stream: the packed file
  // when no settled reference is to be re-split, else one for the copy that re-splits them.
  template <class Shape>
  void Conclude(PassResult& result, const Split<Shape>& split, std::size_t state, std::size_t added,
                bool cut) {
    WriteSplit(split, state);
    result.final = added == 0;
    result.cut = cut;
    if (!result.final) result.devices = shifts_[added].devices;
    writer_.Finish(result.length, cut && result.final);
  }

  // Writes the pending bytes from index `from` on along a split of them from the given state.
  template <class Shape>
  void WriteSplit(const Split<Shape>& split, std::size_t state, std::size_t from = 0) {
    for (std::size_t i = from; i < pending_.size();) {
      const std::size_t step = split.steps[i - from][state];
      Emit(i, step);
      i += step;
      state = Shape::After(state, step > 1);
    }
  }

  IByteSource& input_;
  std::uint64_t expectedSize_;
  const PackOptions& options_;
  IMatchFinder finder_;
  std::unique_ptr<IPackSink> sink_;
  IGroupWriter writer_;
  Shifts shifts_;
  // The latest settled references, the one after the last at latestCount_ modulo kLatest.
  std::array<Settled, kLatest> latest_{};
  std::size_t latestCount_ = 0;
  // The input offset of the open group's first token, or of the next token when it has none.
  std::uint64_t groupInput_ = 0;
  // Bytes from history position base_ on; the first window of them are the zeros before the
  // input.
  // Left unset: only the bytes read and the window's zeros are ever looked at, and a short input
  // touches few of the pages.
  // NOLINTNEXTLINE(modernize-make-unique): make_unique would clear every byte first.
  std::unique_ptr<std::uint8_t[]> history_{new std::uint8_t[kHistory]};
  std::size_t historySize_ = kWindow;
  std::uint64_t base_ = 0;
  bool eof_ = false;
  // Next position to match, and the first position whose token is not written yet.
  std::uint64_t matched_ = kWindow;
  std::uint64_t pendingStart_ = kWindow;
  std::vector<Match> pending_;
  Split<AnyCount> settled_;
};

// The bytes of a stream that a pass wrote, from its first group on.
class StreamBytes {
 public:
  explicit StreamBytes(IPackSink& sink) : sink_(sink) {
    std::uint8_t header[lzss::kHeaderSize] = {};
    if (sink_.ReadAt(0, header, sizeof header) != sizeof header) Broken();
    length_ = byte_order::LoadLittle<std::uint32_t>(header);
  }

  // The input's length, as the header states it.
  std::uint64_t Length() const { return length_; }

  std::uint8_t Next() {
    if (chunkAt_ == chunk_.size()) Refill();
    return chunk_[chunkAt_++];
  }

  // Hands the bytes from here up to stream offset `end` to take(bytes, count), a read at a time,
  // with the stream offset reached after each; Next goes on from `end`.
  template <class Take>
  void CopyUpTo(std::uint64_t end, Take take) {
    for (std::uint64_t at = at_ - (chunk_.size() - chunkAt_); at < end;) {
      if (chunkAt_ == chunk_.size()) Refill();
      const auto count =
          static_cast<std::size_t>(std::min<std::uint64_t>(chunk_.size() - chunkAt_, end - at));
      at += count;
      take(chunk_.data() + chunkAt_, count, at);
      chunkAt_ += count;
    }
  }

  [[noreturn]] static void Broken() {
    throw IException(__FILE__, __LINE__, "a pass's own stream does not read back");
  }

 private:
  void Refill() {
    chunk_.resize(kReadChunk);
    const std::size_t got = sink_.ReadAt(at_, chunk_.data(), chunk_.size());
    if (got == 0) Broken();
    chunk_.resize(got);
    at_ += got;
    chunkAt_ = 0;
  }

  IPackSink& sink_;
  std::uint64_t length_ = 0;
  std::uint64_t at_ = lzss::kHeaderSize;
  std::vector<std::uint8_t> chunk_;
  std::size_t chunkAt_ = 0;
};

// The packed file from a matching pass's stream: the given settled references re-split into
// leading literals and the rest of the copy, cut at the end if so. A reference names an absolute
// window cell and every byte keeps its place in the output, so the tokens stay as they are and
// only their grouping moves; the groups before the first re-split one are copied whole.
PassResult Resplit(IPackSink& from, const PassResult& plan, const PackOptions& options,
                   std::uint64_t expectedSize, std::unique_ptr<IPackSink> sink) {
  StreamBytes stream(from);
  const std::uint64_t length = stream.Length();
  IGroupWriter writer(*sink);
  std::size_t nextDevice = 0;
  std::uint64_t offset = 0;
  std::uint64_t reported = 0;
  bool regrouping = false;
  if (!plan.devices.empty()) {
    // The whole groups before the first re-split reference are copied in bulk.
    const Settled& firstReference = plan.devices.front().reference;
    const GroupStart first = firstReference.group;
    stream.CopyUpTo(
        first.stream, [&](const std::uint8_t* bytes, std::size_t count, std::uint64_t at) {
          writer.Groups(bytes, count);
          if (!options.progress) return;
          // The input those bytes hold, in proportion: only the end of the copy is known exactly.
          reported = static_cast<std::uint64_t>(
              static_cast<double>(first.input) * static_cast<double>(at - lzss::kHeaderSize) /
              static_cast<double>(first.stream - lzss::kHeaderSize));
          options.progress(reported, expectedSize);
        });
    offset = first.input;
  }
  // A group's tokens: flag bit set for a literal, then its bytes.
  std::array<std::uint8_t, 1 + 2 * kGroup> group{};
  while (offset < length) {
    const std::uint8_t flags = stream.Next();
    group[0] = flags;
    std::size_t size = 1;
    std::uint64_t end = offset;
    std::size_t tokens = 0;
    for (; tokens < kGroup && end < length; ++tokens) {
      if ((flags >> tokens) & 1u) {
        group[size++] = stream.Next();
        ++end;
      } else {
        group[size++] = stream.Next();
        group[size++] = stream.Next();
        end += static_cast<std::uint64_t>(lzss::ReferenceLength(group[size - 1]));
      }
    }
    if (!regrouping &&
        (nextDevice < plan.devices.size() && plan.devices[nextDevice].reference.offset < end)) {
      regrouping = true;
    }
    if (!regrouping && tokens == kGroup) {
      writer.Groups(group.data(), size);
    } else {
      std::size_t at = 1;
      for (std::size_t token = 0; token < tokens; ++token) {
        if ((flags >> token) & 1u) {
          writer.Literal(group[at++]);
          ++offset;
          continue;
        }
        const std::uint8_t b1 = group[at++];
        const std::uint8_t b2 = group[at++];
        const auto copied = static_cast<std::size_t>(lzss::ReferenceLength(b2));
        std::size_t literals = 0;
        if (nextDevice < plan.devices.size() &&
            plan.devices[nextDevice].reference.offset == offset) {
          const Device& device = plan.devices[nextDevice++];
          literals = device.literals;
          for (std::size_t k = 0; k < literals; ++k) writer.Literal(device.reference.bytes[k]);
        }
        if (literals == 0) {
          writer.Reference(b1, b2);
        } else if (literals < copied) {
          // The rest of the copy reads on from where the whole one would be by then.
          const int position =
              (lzss::ReferencePosition(b1, b2) + static_cast<int>(literals)) & lzss::kWindowMask;
          writer.Reference(
              lzss::ReferenceFirstByte(position),
              lzss::ReferenceSecondByte(position, static_cast<int>(copied - literals)));
        }
        offset += copied;
      }
    }
    offset = end;
    if (options.progress && offset - reported >= kReadChunk) {
      reported = offset;
      options.progress(offset, expectedSize);
    }
  }
  if (nextDevice != plan.devices.size()) {
    throw IException(__FILE__, __LINE__, "the packer's passes disagree");
  }
  if (options.progress && offset > reported) options.progress(offset, expectedSize);
  writer.Finish(length, plan.cut);
  PassResult result;
  result.outcome = plan.outcome;
  result.length = plan.length;
  result.final = true;
  result.sink = std::move(sink);
  return result;
}

}  // namespace

StreamResult PackStream(IByteSource& input, std::uint64_t expectedSize, const SinkFactory& newSink,
                        const PackOptions& options) {
  StreamResult result;
  if (expectedSize != kUnknownSize && expectedSize > options.maxLength) {
    result.outcome = Outcome::kTooLong;
    result.length = expectedSize;
    return result;
  }
  PassResult pass = Pass(input, expectedSize, options, options.chainSteps, newSink()).Run();
  // Whether an arrangement exists depends on the longest match at each position, so a search
  // that may have missed some gets one exhaustive pass before it settles for less.
  if (pass.outcome != Outcome::kTooLong && pass.outcome != Outcome::kWhole && pass.bounded) {
    IReadBack again(*pass.sink);
    pass = Pass(again, expectedSize, options, kAllCandidates, newSink()).Run();
  }
  if ((pass.outcome == Outcome::kWhole || pass.outcome == Outcome::kCut) && !pass.final) {
    pass = Resplit(*pass.sink, pass, options, expectedSize, newSink());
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
  result.length = packed.length;
  if (packed.sink) result.bytes = std::move(dynamic_cast<IMemorySink&>(*packed.sink).Bytes());
  return result;
}

}  // namespace pack
