#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/Evidence.h"
#include "scan/IRangeSource.h"

namespace scan {

// Weighs offsets one after another with the rule of Evidence.h, keeping between them its window
// and its buffer, so that no offset pays for clearing or allocating them. One per thread.
class IWeigher final {
 public:
  IWeigher();
  IWeigher(const IWeigher&) = delete;
  IWeigher& operator=(const IWeigher&) = delete;

  // Whether Weigh, given the same bytes, remain and minSize, rejects the offset within its
  // first kProbeGroups groups: their tokens' evidence before any penalty, which needs no window,
  // falls below the floor, or they break a rule no stream breaks. Penalties only lower the
  // evidence, so whatever this rejects the weighing rejects too; most offsets end here. Reads
  // at most available bytes at bytes.
  static bool RejectsByFirstTokens(const std::uint8_t* bytes, std::size_t available,
                                   std::uint64_t remain, std::uint32_t minSize);

  // The least header from which RejectsByFirstTokens rejects every offset whose first token is
  // a copy, as it falls below the floor with that token, once the first group is at hand and
  // the header is producible (2^32 if none): the scan tells most such offsets from their header
  // and flag byte alone, without the probe.
  static std::uint64_t FirstCopyRejectsFrom();

  // Weighs the stream whose 4-byte header is at bytes[0], token by token to its end: remain
  // bytes from there to the end of the range, of which available are at bytes and the rest are
  // read from rest at restOffset on (rest may be null when available covers remain). A group
  // starts only while at least 9 bytes of the range remain, as in the decoder. The result
  // depends on those bytes and minSize alone. With until, the weighing stops with kReached at the
  // first token or group that starts at or past that many bytes from bytes[0]; with log, it logs
  // the groups it starts. Throws what rest throws.
  Weighing Weigh(const std::uint8_t* bytes, std::size_t available, std::uint64_t remain,
                 std::uint32_t minSize, IRangeSource* rest = nullptr, std::uint64_t restOffset = 0,
                 std::uint64_t until = ~std::uint64_t{0}, GroupLog* log = nullptr);

 private:
  // Groups the probe of RejectsByFirstTokens reads: as far as most offsets of any filler last.
  static constexpr int kProbeGroups = 3;
  // Output bytes of the weighed part kept: kWeighedBytes and a token's more.
  static constexpr std::size_t kHistoryBytes = 4096;
  static constexpr int kHashBits = 12;

  // The bytes from input offset pos on (within remain) at hand from at_ to limit_.
  void Refill(std::uint64_t pos);
  // A new history: the hash heads of earlier weighings no longer count.
  void StartHistory();
  std::uint32_t Hash(std::uint32_t at) const;
  // Enters the output position at, whose three bytes are made, in its hash chain.
  void Enter(std::uint32_t at);
  // Whether the output bytes from at on repeat, for length bytes, output bytes from before at.
  bool MatchAtLeast(std::uint32_t at, int length) const;

  std::uint8_t window_[4096] = {};
  // The cells never written, as zeros, then the output of the weighed part.
  std::vector<std::uint8_t> history_;
  std::uint32_t heads_[std::size_t{1} << kHashBits] = {};
  std::vector<std::uint16_t> previous_;
  std::uint32_t generation_ = 0;
  std::vector<std::uint8_t> spill_;
  // The input at hand: bytes_[0] is input offset base_, and limit_ bytes are there.
  const std::uint8_t* bytes_ = nullptr;
  std::uint64_t base_ = 0;
  std::uint64_t limit_ = 0;
  std::uint64_t remain_ = 0;
  IRangeSource* rest_ = nullptr;
  std::uint64_t restOffset_ = 0;
};

}  // namespace scan
