#include "scan/IWeigher.h"

#include <algorithm>
#include <vector>

#include "format/LzssFormat.h"
#include "stream/ByteOrder.h"

namespace scan {

namespace {

// log2(x) in 1/kUnitsPerBit bits, rounded down, for x >= 1, by integer steps alone, so that every
// host computes the same scores: the whole part from the highest set bit, then each bit of the
// fraction from squaring the mantissa.
std::int32_t Log2Units(std::uint64_t x) {
  int whole = 0;
  while ((x >> whole) > 1) ++whole;
  // The mantissa in [2^31, 2^32), standing for [1, 2).
  std::uint64_t mantissa = whole >= 31 ? x >> (whole - 31) : x << (31 - whole);
  std::int32_t fraction = 0;
  for (int bit = 0; bit < 6; ++bit) {
    mantissa = (mantissa * mantissa) >> 31;
    fraction <<= 1;
    if (mantissa >= (std::uint64_t{1} << 32)) {
      mantissa >>= 1;
      fraction |= 1;
    }
  }
  return whole * kUnitsPerBit + fraction;
}

// What the token before tells of the next, in the encoder's model: its kind and, after a copy
// of never-written zeros, whether the zeros may go on.
enum Context { kStart, kAfterLiteral, kAfterCopy, kAfterZeros, kAfterZeros18, kContexts };

// The model's chances of the next token's kind in each context, in 1024ths: a literal, a copy
// of written cells, a copy that starts on cells never written. A stream starts with literals or
// with zeros; literals come in runs; zeros rarely follow text; a run of zeros copied 18 at a time
// goes on.
constexpr std::uint32_t kChances[kContexts][3] = {
    {870, 0, 154},    // kStart
    {820, 174, 30},   // kAfterLiteral
    {512, 482, 30},   // kAfterCopy
    {614, 390, 20},   // kAfterZeros: a run of zeros ended
    {205, 205, 614},  // kAfterZeros18: the run may go on
};

// After 18 zeros, the chance in 1024ths that the next copy of zeros is 18 long again.
constexpr std::uint32_t kZeros18Again = 614;

// Tokens spent to make the groups whole, which cost a bit each whatever rule they break.
constexpr int kSpareTokens = 7;

// The penalties, in bits, of the tokens no encoder spends so (docs/scan.md gives each its why).
// A copy that stops where its source goes on: an optimal parse shortens one by a byte or two.
constexpr int kLongerBits = 3;
// A literal that starts three bytes repeating the one or two before: erased flash, runs.
constexpr int kLiteralCopyBits = 3;
// A copy that goes on from where the one before stopped, the two at most 18 long.
constexpr int kOneCopyBits = 12;
// A token past one per 18 bytes in a run of zeros: code and records copy zeros a few at a time.
constexpr int kZeroRunBits = 6;
// A literal where a copy of it and the next token's bytes was at hand: optimal parses trade
// such literals for whole groups, which the spares cover.
constexpr int kLiteralAvailableBits = 3;
// A copy where a longer copy of the same bytes was at hand elsewhere.
constexpr int kCopyElsewhereBits = 3;
// A copy from the cell the copy before started on: repeated pairs of filler read as tokens.
constexpr int kSameCellBits = 3;

// Hash chain steps the search for a copy at hand takes: enough for the repeats of filler, which
// sit near, and bounded, as it runs at every weighed byte.
constexpr int kChainSteps = 16;

// The header's term at most, in bits: small counts in records gain little.
constexpr int kHeaderCapBits = 8;

// Output bytes kept for the weighed part: the cells never written, as zeros, and the bytes made.
constexpr int kZeros = lzss::kWindowSize;

struct Terms {
  std::int32_t log2Small[4097] = {};
  // log2(ln n): the normalizer of a distance drawn evenly on a logarithmic scale from 1 to n.
  std::int32_t log2Ln[4097] = {};
  std::int32_t literal[kContexts] = {};
  std::int32_t copy[kContexts] = {};
  std::int32_t zeros[kContexts] = {};
  std::int32_t zeros18Again = 0;
  std::int32_t zerosOther = 0;
  // log2(256 + i) - 8, for the log2 of a header from its top 9 bits.
  std::int32_t log2Mantissa[256] = {};

  Terms() {
    log2Small[0] = 0;
    for (std::uint32_t i = 1; i <= 4096; ++i) log2Small[i] = Log2Units(i);
    // ln n = log2 n * ln 2, and log2(ln 2) is -0.53 bits; below n = 3, a distance of 1 or 2 is
    // as likely as any, so the term is that of the even draw.
    log2Ln[0] = log2Ln[1] = log2Ln[2] = 0;
    for (std::uint32_t i = 3; i <= 4096; ++i) {
      log2Ln[i] = Log2Units(static_cast<std::uint64_t>(log2Small[i])) - 6 * kUnitsPerBit -
                  kUnitsPerBit * 53 / 100;
    }
    const std::int32_t whole = Log2Units(1024);
    constexpr std::int32_t kLiteralBits = 9 * kUnitsPerBit;
    constexpr std::int32_t kReferenceBits = 17 * kUnitsPerBit;
    for (int c = 0; c < kContexts; ++c) {
      // A literal: its flag bit and its byte, of which the model knows nothing: 9 bits of random
      // bytes against the chance of a literal and 8 bits.
      literal[c] = kLiteralBits - 8 * kUnitsPerBit + Log2Units(kChances[c][0]) - whole;
      copy[c] = kChances[c][1] == 0 ? 0 : kReferenceBits + Log2Units(kChances[c][1]) - whole;
      zeros[c] = kReferenceBits + Log2Units(kChances[c][2]) - whole;
    }
    for (std::uint32_t i = 0; i < 256; ++i) log2Mantissa[i] = Log2Units(256 + i) - 8 * kUnitsPerBit;
    zeros18Again = Log2Units(kZeros18Again) - whole;
    zerosOther = Log2Units(1024 - kZeros18Again) - whole - Log2Units(15);
  }
};

const Terms& GetTerms() {
  static const Terms terms;
  return terms;
}

// The header's term: 31/32 of real streams state a length spread evenly on a logarithmic scale
// from 256 to 2^24 (a chance of 31/32 / (L ln 2^16)), the rest one from 2^24 to 2^32 (1/32 /
// (L ln 2^8)); random bytes state any of 2^32 lengths, most of them past 2^24.
std::int32_t HeaderTerm(std::uint32_t header, const Terms& terms) {
  // The highest set bit by halving steps, then the next 8 bits from a table: a few steps at
  // every offset whose header passes, where a log2 by squaring would cost as much as a token.
  const std::uint32_t x = std::max<std::uint32_t>(header, 1);
  int whole = 0;
  for (int step = 16; step > 0; step /= 2) {
    if ((x >> (whole + step)) != 0) whole += step;
  }
  const std::uint32_t top = whole >= 8 ? x >> (whole - 8) : x << (8 - whole);
  const std::int32_t log2Length = whole * kUnitsPerBit + terms.log2Mantissa[top & 0xFF];
  const std::int32_t term = header <= (1u << 24)
                                ? 28 * kUnitsPerBit + kUnitsPerBit / 2 - log2Length
                                : 24 * kUnitsPerBit + kUnitsPerBit / 2 - log2Length;
  return std::min(term, kHeaderCapBits * kUnitsPerBit);
}

// The cell term of a copy that starts on a cell never written: any of the cells not yet
// written alike.
std::int32_t ZerosCellTerm(std::size_t written, const Terms& terms) {
  return -terms.log2Small[lzss::kWindowSize - written];
}

// The bytes of a group at most: its flag byte and eight references.
constexpr std::uint64_t kLongestGroup = 1 + 2 * static_cast<std::uint64_t>(lzss::kTokensPerGroup);

// Input bytes that can produce the longest length a header states: a range that long needs no
// division to tell that its header is producible, as at most offsets of a large file.
constexpr std::uint64_t kAlwaysProducibleInput = (0xFFFFFFFFull / 144 + 1) * 17;

// Whether inputBytes bytes of groups can produce header bytes.
inline bool Producible(std::uint32_t header, std::uint64_t inputBytes) {
  return inputBytes >= kAlwaysProducibleInput || header <= MaxProduced(inputBytes);
}

// Where a copy starts: on written cells, on cells never written (which read as zeros) running
// into written ones, or on never-written cells alone, a copy of zeros.
enum class CopyKind { kWritten, kUnwritten, kOfZeros };

// The kind of a copy from position of length, with n bytes made before it.
CopyKind KindOfCopy(int position, int length, std::uint64_t n) {
  // The output index of the cell's first write: cells not yet so far were never written.
  const auto first =
      static_cast<std::uint64_t>((position - lzss::kWindowStart) & lzss::kWindowMask);
  if (n >= static_cast<std::uint64_t>(lzss::kWindowSize) || first < n) return CopyKind::kWritten;
  return first + static_cast<std::uint64_t>(length) <= static_cast<std::uint64_t>(lzss::kWindowSize)
             ? CopyKind::kOfZeros
             : CopyKind::kUnwritten;
}

// The context a copy leaves for the next token.
Context NextContext(CopyKind kind, int length) {
  if (kind != CopyKind::kOfZeros) return kAfterCopy;
  return length == lzss::kMaxMatch ? kAfterZeros18 : kAfterZeros;
}

// A copy's evidence before any penalty, from its kind, cell and length alone: what the weighing
// adds for it, and what the probe of the first tokens adds without a window.
inline std::int32_t CopyTerm(Context context, CopyKind kind, int position, int length, int writePos,
                             std::uint64_t n, std::uint32_t header, const Terms& terms) {
  const std::uint64_t left = header - n;
  const auto lengths =
      static_cast<std::size_t>(std::min<std::uint64_t>(16, left - (lzss::kMinMatch - 1)));
  const auto written = static_cast<std::size_t>(
      std::min<std::uint64_t>(n, static_cast<std::uint64_t>(lzss::kWindowSize)));
  if (kind == CopyKind::kWritten) {
    // The source: any written cell alike, or a distance back drawn on a logarithmic scale, as
    // encoders find most copies close by; half of each, less a bit for the mixture.
    int distance = (writePos - position) & lzss::kWindowMask;
    if (distance == 0) distance = lzss::kWindowSize;
    const std::int32_t even = -terms.log2Small[written];
    const std::int32_t near =
        -terms.log2Small[static_cast<std::size_t>(distance)] - terms.log2Ln[written];
    return terms.copy[context] + std::max(even, near) - kUnitsPerBit - terms.log2Small[lengths];
  }
  std::int32_t term = terms.zeros[context] + ZerosCellTerm(written, terms);
  if (context == kAfterZeros18 && lengths == 16) {
    term += length == lzss::kMaxMatch ? terms.zeros18Again : terms.zerosOther;
  } else {
    term -= terms.log2Small[lengths];
  }
  return term;
}

}  // namespace

IWeigher::IWeigher() : history_(kZeros + kHistoryBytes, 0), previous_(kHistoryBytes, 0) {
  GetTerms();
}

bool IWeigher::RejectsByFirstTokens(const std::uint8_t* bytes, std::size_t available,
                                    std::uint64_t remain, std::uint32_t minSize) {
  if (remain < lzss::kHeaderSize || available < lzss::kHeaderSize)
    return remain < lzss::kHeaderSize;
  const auto header = byte_order::LoadLittle<std::uint32_t>(bytes);
  if (header < minSize || !Producible(header, remain - lzss::kHeaderSize)) return true;
  const Terms& terms = GetTerms();
  const std::int64_t floor = std::int64_t{kFloorBits} * kUnitsPerBit;
  std::int64_t score = HeaderTerm(header, terms);
  const std::uint64_t limit = std::min<std::uint64_t>(available, remain);
  std::uint64_t pos = lzss::kHeaderSize;
  std::uint64_t n = 0;
  Context context = kStart;
  int writePos = lzss::kWindowStart;
  bool afterReference = false;
  bool lastZeros = false;
  int lastLength = 0;
  for (int group = 0; group < kProbeGroups; ++group) {
    // A group the range cannot start ends the weighing as cut; one not at hand is left to it.
    if (remain - pos < static_cast<std::uint64_t>(lzss::kMinGroupRemain)) return true;
    if (pos + kLongestGroup > limit) return false;
    const std::uint8_t flags = bytes[pos++];
    for (int token = 0; token < lzss::kTokensPerGroup; ++token) {
      if (((flags >> token) & 1) != 0) {
        ++pos;
        score += terms.literal[context];
        ++n;
        writePos = (writePos + 1) & lzss::kWindowMask;
        context = kAfterLiteral;
        afterReference = false;
      } else {
        const int position = lzss::ReferencePosition(bytes[pos], bytes[pos + 1]);
        const int length = lzss::ReferenceLength(bytes[pos + 1]);
        pos += 2;
        if (static_cast<std::uint64_t>(length) > header - n) return true;
        const CopyKind kind = KindOfCopy(position, length, n);
        if (afterReference && lastLength + length <= lzss::kMaxMatch &&
            kind == CopyKind::kOfZeros && lastZeros) {
          return true;
        }
        score += CopyTerm(context, kind, position, length, writePos, n, header, terms);
        n += static_cast<std::uint64_t>(length);
        writePos = (writePos + length) & lzss::kWindowMask;
        context = NextContext(kind, length);
        afterReference = true;
        lastZeros = kind == CopyKind::kOfZeros;
        lastLength = length;
      }
      // A stream this short ends here, and the weighing decides it.
      if (n >= header) return false;
      if (score < floor) return true;
    }
  }
  return false;
}

std::uint64_t IWeigher::FirstCopyRejectsFrom() {
  const Terms& terms = GetTerms();
  // Past 2^24 a first copy is of cells never written (none are), from the start, with 16
  // lengths left: its term is the same for every header there, and the header's term only
  // falls as the header grows.
  const std::int32_t copy = terms.zeros[kStart] + ZerosCellTerm(0, terms) - terms.log2Small[16];
  const std::int64_t floor = std::int64_t{kFloorBits} * kUnitsPerBit;
  const auto rejects = [&](std::uint64_t header) {
    return HeaderTerm(static_cast<std::uint32_t>(header), terms) + copy < floor;
  };
  std::uint64_t low = (std::uint64_t{1} << 24) + 1;
  std::uint64_t high = std::uint64_t{1} << 32;
  while (low < high) {
    const std::uint64_t middle = low + (high - low) / 2;
    if (rejects(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

void IWeigher::Refill(std::uint64_t pos) {
  base_ = pos;
  limit_ = 0;
  if (rest_ == nullptr || pos >= remain_) return;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kLookahead, remain_ - pos));
  spill_.resize(kLookahead);
  std::size_t got = 0;
  while (got < wanted) {
    const std::size_t read =
        rest_->ReadAt(restOffset_ + pos + got, spill_.data() + got, wanted - got);
    if (read == 0) break;
    got += read;
  }
  // A source that ends early ends the range there.
  if (got < wanted) remain_ = pos + got;
  bytes_ = spill_.data();
  limit_ = got;
}

void IWeigher::StartHistory() {
  if (++generation_ > 0xFFFF) {
    std::fill(std::begin(heads_), std::end(heads_), 0u);
    generation_ = 1;
  }
}

std::uint32_t IWeigher::Hash(std::uint32_t at) const {
  const std::uint8_t* b = history_.data() + kZeros + at;
  const std::uint32_t word =
      std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16);
  return (word * 2654435761u) >> (32 - kHashBits);
}

void IWeigher::Enter(std::uint32_t at) {
  const std::uint32_t hash = Hash(at);
  const std::uint32_t head = heads_[hash];
  previous_[at] = (head >> 16) == generation_ ? static_cast<std::uint16_t>(head & 0xFFFF)
                                              : static_cast<std::uint16_t>(0xFFFF);
  heads_[hash] = (generation_ << 16) | at;
}

bool IWeigher::MatchAtLeast(std::uint32_t at, int length) const {
  const std::uint32_t hash = Hash(at);
  const std::uint32_t head = heads_[hash];
  if ((head >> 16) != generation_) return false;
  const std::uint8_t* target = history_.data() + kZeros + at;
  std::uint32_t candidate = head & 0xFFFF;
  for (int step = 0; step < kChainSteps && candidate != 0xFFFF; ++step) {
    if (candidate < at) {
      const std::uint8_t* source = history_.data() + kZeros + candidate;
      int k = 0;
      while (k < length && source[k] == target[k]) ++k;
      if (k == length) return true;
    }
    candidate = previous_[candidate];
  }
  return false;
}

Weighing IWeigher::Weigh(const std::uint8_t* bytes, std::size_t available, std::uint64_t remain,
                         std::uint32_t minSize, IRangeSource* rest, std::uint64_t restOffset,
                         std::uint64_t until, GroupLog* log) {
  Weighing w;
  bytes_ = bytes;
  base_ = 0;
  limit_ = std::min<std::uint64_t>(available, remain);
  remain_ = remain;
  rest_ = rest;
  restOffset_ = restOffset;
  // Whether count bytes from pos on are in the range, making them at hand.
  const auto have = [this](std::uint64_t pos, std::uint64_t count) {
    if (pos + count > remain_) return false;
    if (pos >= base_ && pos + count <= base_ + limit_) return true;
    Refill(pos);
    return pos + count <= base_ + limit_;
  };
  const auto at = [this](std::uint64_t pos) { return bytes_[pos - base_]; };
  if (!have(0, lzss::kHeaderSize)) {
    w.verdict = Verdict::kCut;
    return w;
  }
  std::uint8_t head[lzss::kHeaderSize] = {};
  for (int i = 0; i < lzss::kHeaderSize; ++i) head[i] = at(static_cast<std::uint64_t>(i));
  const auto header = byte_order::LoadLittle<std::uint32_t>(head);
  w.header = header;
  if (header < minSize) {
    w.verdict = Verdict::kBelowMinimum;
    return w;
  }
  if (!Producible(header, remain - lzss::kHeaderSize)) {
    w.verdict = Verdict::kUnproducible;
    return w;
  }
  StartHistory();
  const Terms& terms = GetTerms();
  std::uint8_t* const out = history_.data() + kZeros;
  std::int64_t score = HeaderTerm(header, terms);
  // The most evidence reached: random bytes reach T bits at any token as seldom as at the last.
  std::int64_t best = score;
  std::uint64_t pos = lzss::kHeaderSize;
  std::uint64_t n = 0;
  // While weighed, the window is the history: cells never written read as zeros.
  bool weighed = true;
  int writePos = lzss::kWindowStart;
  std::uint8_t flags = 0;
  int tokensRead = lzss::kTokensPerGroup;
  Context context = kStart;
  bool afterReference = false;
  bool haveCopy = false;
  int lastPosition = 0;
  int lastLength = 0;
  bool lastZeros = false;
  // The cell after the last copy's source, while the bytes after the copy are what it holds on
  // (-1 when they are not), how many more the copy could have had, and how many it could.
  int longerCell = -1;
  int longerRoom = 0;
  int longer = 0;
  // The last five bytes produced, the latest lowest, and which of them were literals.
  std::uint64_t recent = 0;
  std::uint32_t recentLiterals = 0;
  // The run of zeros at the end of the output, the tokens that made it (one that made bytes
  // before it counts once), and whether the token being made has made a byte other than zero.
  std::uint64_t zeroRun = 0;
  std::uint64_t zeroTokens = 0;
  bool madeOther = false;
  // Checks that wait for bytes still to come: a literal at `at` (whose copy, to count, must reach
  // past the next token: `need` is 0 until that token's length is known), or a copy at `at` of
  // `length` from `position`; each is settled once the output reaches `need`.
  struct Pending {
    std::uint32_t at;
    std::uint32_t need;
    int length;
    int position;
    bool literal;
    std::uint32_t token;
  };
  Pending pending[4] = {};
  int pendings = 0;

  // A cell reads as zero until it is first written.
  const auto cell = [&](int c) -> std::uint8_t {
    const auto first = static_cast<std::uint64_t>((c - lzss::kWindowStart) & lzss::kWindowMask);
    if (weighed) return first < n ? out[first] : 0;
    if (n < static_cast<std::uint64_t>(lzss::kWindowSize) && first >= n) return 0;
    return window_[c];
  };
  // A token spent where fewer would do costs its penalty, but the first kSpareTokens such cost a
  // bit each: an encoder that makes whole groups spends up to 7 tokens so.
  int spare = kSpareTokens;
  // Tokens read, and the last ones charged with what they paid: a token that breaks several
  // rules, whose checks settle at different times, is one token spent and pays the largest of
  // their penalties, or one bit for all of them if it took a spare.
  std::uint32_t tokens = 0;
  struct Charge {
    std::uint32_t token;
    std::int32_t bits;
  };
  Charge charged[8] = {{~0u, 0}, {~0u, 0}, {~0u, 0}, {~0u, 0},
                       {~0u, 0}, {~0u, 0}, {~0u, 0}, {~0u, 0}};
  std::uint32_t chargedNext = 0;
  std::uint32_t longerToken = 0;
  // The token that made each of the last four output bytes.
  std::uint32_t byteToken[4] = {};
  const auto spend = [&](std::int32_t bits, std::uint32_t token) {
    if (bits <= 0) return;
    for (Charge& c : charged) {
      if (c.token != token) continue;
      if (bits > c.bits) {
        score -= std::int64_t{bits - c.bits} * kUnitsPerBit;
        c.bits = bits;
      }
      return;
    }
    // A spare pays for every rule the token breaks.
    Charge& slot = charged[chargedNext++ & 7];
    slot.token = token;
    slot.bits = bits;
    if (spare > 0) {
      --spare;
      slot.bits = 1 << 20;
      bits = 1;
    }
    score -= std::int64_t{bits} * kUnitsPerBit;
  };
  const auto settleLonger = [&] {
    if (longer > 0 && weighed) spend(kLongerBits + longer - 1, longerToken);
    longerCell = -1;
  };
  const auto produce = [&](std::uint8_t ch, bool isLiteral) {
    if (longerCell >= 0) {
      const bool goesOn = ch == cell(longerCell);
      if (goesOn) {
        ++longer;
        longerCell = (longerCell + 1) & lzss::kWindowMask;
      }
      if (!goesOn || longer == longerRoom) settleLonger();
    }
    if (weighed) {
      out[n] = ch;
      if (n >= 2) Enter(static_cast<std::uint32_t>(n - 2));
    } else {
      window_[writePos] = ch;
    }
    writePos = (writePos + 1) & lzss::kWindowMask;
    byteToken[n & 3] = tokens;
    ++n;
    recent = (recent << 8) | ch;
    recentLiterals = (recentLiterals << 1) | (isLiteral ? 1u : 0u);
    if (ch == 0) {
      ++zeroRun;
    } else {
      zeroRun = 0;
      madeOther = true;
    }
    // A literal two bytes back that starts three bytes repeating the one or two before it: a
    // copy from one or two back, overlapping itself, would have made them.
    if (n >= 4 && weighed && ((recentLiterals >> 2) & 1) != 0) {
      const auto byte = [&](int back) { return static_cast<std::uint8_t>(recent >> (8 * back)); };
      const bool oneBack = byte(2) == byte(3) && byte(1) == byte(2) && byte(0) == byte(2);
      const bool twoBack = n >= 5 && byte(2) == byte(4) && byte(1) == byte(3) && byte(0) == byte(2);
      if (oneBack || twoBack) spend(kLiteralCopyBits, byteToken[(n - 3) & 3]);
    }
  };
  // Settles the checks whose bytes have come.
  const auto settle = [&] {
    int kept = 0;
    for (int i = 0; i < pendings; ++i) {
      const Pending& p = pending[i];
      if (p.need == 0 || p.need > n) {
        pending[kept++] = p;
        continue;
      }
      if (p.literal) {
        if (MatchAtLeast(p.at, static_cast<int>(p.need - p.at)))
          spend(kLiteralAvailableBits, p.token);
      } else {
        // The byte after the copy: where its own source goes on, the copy is merely short, which
        // the longer-copy term weighs; otherwise a longer copy from elsewhere.
        const std::uint32_t after = p.at + static_cast<std::uint32_t>(p.length);
        const int source = (p.position + p.length) & lzss::kWindowMask;
        const auto first =
            static_cast<std::uint32_t>((source - lzss::kWindowStart) & lzss::kWindowMask);
        const std::uint8_t sourceByte = first < after ? out[first] : 0;
        if (out[after] != sourceByte && MatchAtLeast(p.at, p.length + 1)) {
          spend(kCopyElsewhereBits, p.token);
        }
      }
    }
    pendings = kept;
  };
  const auto stop = [&](Verdict verdict) {
    w.verdict = verdict;
    w.score = score;
    w.consumed = pos;
    w.produced = n;
    return w;
  };
  // Leaves the weighed part: the window takes the history's bytes, and no check waits.
  const auto leaveWeighed = [&] {
    for (std::uint64_t i = 0; i < n; ++i) {
      window_[(lzss::kWindowStart + static_cast<int>(i)) & lzss::kWindowMask] = out[i];
    }
    weighed = false;
    pendings = 0;
  };

  for (;;) {
    if (pos >= until) return stop(Verdict::kReached);
    if (weighed && n >= kWeighedBytes) leaveWeighed();
    if (tokensRead == lzss::kTokensPerGroup) {
      if (remain_ - pos < static_cast<std::uint64_t>(lzss::kMinGroupRemain) || !have(pos, 1)) {
        return stop(Verdict::kCut);
      }
      if (log != nullptr && pos >= log->from) {
        if (log->starts.size() >= log->limit) return stop(Verdict::kReached);
        log->starts.push_back(pos);
        log->scores.push_back(score);
        log->produced.push_back(n);
      }
      flags = at(pos++);
      tokensRead = 0;
    }
    const bool isLiteral = ((flags >> tokensRead) & 1) != 0;
    ++tokensRead;
    const auto start = static_cast<std::uint32_t>(n);
    if (isLiteral) {
      if (!have(pos, 1)) return stop(Verdict::kCut);
      const std::uint8_t ch = at(pos++);
      if (weighed) score += terms.literal[context];
      if (n < kPreviewBytes) w.preview[n] = ch;
      produce(ch, true);
      context = kAfterLiteral;
      afterReference = false;
    } else {
      if (!have(pos, 2)) return stop(Verdict::kCut);
      const std::uint8_t b1 = at(pos);
      const std::uint8_t b2 = at(pos + 1);
      pos += 2;
      const int position = lzss::ReferencePosition(b1, b2);
      const int length = lzss::ReferenceLength(b2);
      const std::uint64_t left = header - n;
      if (static_cast<std::uint64_t>(length) > left) return stop(Verdict::kOvershoot);
      const CopyKind kind = KindOfCopy(position, length, n);
      const bool zeros = kind == CopyKind::kOfZeros;
      // A copy from the cell the last copy started on: filler of repeated pairs (00 00, FF FF, a
      // word of code) read as tokens does it at every token, encoders seldom twice in a row.
      if (haveCopy && position == lastPosition && weighed) spend(kSameCellBits, tokens);
      haveCopy = true;
      if (afterReference && lastLength + length <= lzss::kMaxMatch) {
        if (zeros && lastZeros) return stop(Verdict::kOneCopyWouldDo);
        if (position == ((lastPosition + lastLength) & lzss::kWindowMask) && weighed) {
          spend(kOneCopyBits, tokens);
        }
      }
      // Past the weighed bytes only the rules above hold a stream.
      if (weighed) score += CopyTerm(context, kind, position, length, writePos, n, header, terms);
      int k = 0;
      // Zeros from cells never written, once nothing looks back at them: in one step, as most
      // offsets' early copies are.
      const int slow = zeros ? std::min(length, 2) : length;
      for (; k < slow; ++k) {
        const std::uint8_t ch = cell((position + k) & lzss::kWindowMask);
        if (n < kPreviewBytes) w.preview[n] = ch;
        produce(ch, false);
      }
      if (k < length && longerCell < 0 && !weighed) {
        const int count = length - k;
        const int toEnd = std::min(count, lzss::kWindowSize - writePos);
        std::fill_n(window_ + writePos, toEnd, std::uint8_t{0});
        std::fill_n(window_, count - toEnd, std::uint8_t{0});
        writePos = (writePos + count) & lzss::kWindowMask;
        for (std::uint64_t i = n; i < n + static_cast<std::uint64_t>(count) && i < kPreviewBytes;
             ++i) {
          w.preview[i] = 0;
        }
        n += static_cast<std::uint64_t>(count);
        zeroRun += static_cast<std::uint64_t>(count);
        recent = count >= 8 ? 0 : recent << (8 * count);
        recentLiterals = count >= 32 ? 0 : recentLiterals << count;
        k = length;
      }
      for (; k < length; ++k) {
        const std::uint8_t ch = cell((position + k) & lzss::kWindowMask);
        if (n < kPreviewBytes) w.preview[n] = ch;
        produce(ch, false);
      }
      if (longerCell >= 0) settleLonger();
      if (length < lzss::kMaxMatch) {
        longerToken = tokens;
        longerCell = (position + length) & lzss::kWindowMask;
        longerRoom = lzss::kMaxMatch - length;
        longer = 0;
      }
      context = zeros ? (length == lzss::kMaxMatch ? kAfterZeros18 : kAfterZeros) : kAfterCopy;
      afterReference = true;
      lastPosition = position;
      lastLength = length;
      lastZeros = zeros;
    }
    if (weighed) {
      // The length of this token settles what the literal before it waits for; then this token
      // waits for the bytes that tell whether a longer copy was at hand.
      const int length = static_cast<int>(n - start);
      for (int i = 0; i < pendings; ++i) {
        if (pending[i].literal && pending[i].need == 0) {
          pending[i].need = length + 2 <= lzss::kMaxMatch
                                ? pending[i].at + static_cast<std::uint32_t>(length) + 2
                                : 0xFFFFFFFFu;
        }
      }
      if (isLiteral) {
        pending[pendings++] = Pending{start, 0, 1, 0, true, tokens};
      } else if (length < lzss::kMaxMatch) {
        pending[pendings++] = Pending{start,  start + static_cast<std::uint32_t>(length) + 1,
                                      length, lastPosition,
                                      false,  tokens};
      }
      settle();
      // Checks whose bytes will never come.
      int kept = 0;
      for (int i = 0; i < pendings; ++i) {
        if (pending[i].need != 0xFFFFFFFFu) pending[kept++] = pending[i];
      }
      pendings = kept;
    }
    // A run of zeros takes one token per 18 bytes, and one more where it starts with a literal
    // or inside a copy: each token past that is one no encoder spends, as any cell of the run
    // already written, overlapping itself, copies 18 more.
    zeroTokens = madeOther ? (zeroRun > 0 ? 1 : 0) : zeroTokens + 1;
    madeOther = false;
    if (zeroRun > 0 && zeroTokens > (zeroRun + 17) / 18 + 1 && weighed) {
      spend(kZeroRunBits, tokens);
    }
    w.previewSize = static_cast<std::size_t>(std::min<std::uint64_t>(n, kPreviewBytes));
    ++tokens;
    best = std::max(best, score);
    if (n == header) {
      if (score >= kThresholdUnits) return stop(Verdict::kStream);
      if (best < kPeakThresholdUnits) return stop(Verdict::kBelowThreshold);
      score = best;
      return stop(Verdict::kStream);
    }
    if (score < std::int64_t{kFloorBits} * kUnitsPerBit && best < kPeakThresholdUnits) {
      return stop(Verdict::kBelowFloor);
    }
  }
}

}  // namespace scan
