// The stream a matching pass writes, and what a fix-up may take of it later, apart from the pass
// that chooses its tokens: the groups go to the output (IGroupWriter.h), the settled references
// to the fix-ups of the token count (FixUps.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "pack/FixUps.h"
#include "pack/IGroupWriter.h"
#include "pack/IPackSink.h"

namespace pack {

// The tokens of a matching pass's stream, and the fix-ups of its token count over the references
// it settled, with the latest of those.
class ISettledStream final {
 public:
  // Writes to sink, which outlives the stream.
  explicit ISettledStream(IPackSink& sink) : writer_(sink) {}

  // Writes a literal: byte, at input offset `offset`.
  void Literal(std::uint64_t offset, std::uint8_t byte) {
    writer_.Literal(byte);
    if (writer_.Open() == 0) groupInput_ = offset + 1;
  }

  // Writes a reference of length bytes at input offset `offset`, copying from distance back.
  void Reference(std::uint64_t offset, std::uint64_t distance, std::size_t length) {
    writer_.Reference(offset, distance, length);
    if (writer_.Open() == 0) groupInput_ = offset + length;
  }

  // Writes a reference as Reference does and keeps it, with its bytes, as a settled reference
  // that a fix-up may turn.
  void Settle(std::uint64_t offset, std::uint64_t distance, std::size_t length,
              const std::uint8_t* bytes) {
    SettledReference& reference = latest_[latestCount_++ % kLatest];
    reference.offset = offset;
    reference.length = length;
    std::copy_n(bytes, length, reference.bytes.begin());
    reference.group = {writer_.GroupAt(), groupInput_};
    if (!fixUps_.Done()) fixUps_.Add(reference);
    Reference(offset, distance, length);
  }

  // Tokens in the group being filled.
  std::size_t Open() const { return writer_.Open(); }

  // Takes the latest settled references' fix-ups where they cost no more than the earliest ones',
  // so that the fix-up pass leaves more groups as they are.
  void PreferLatest() {
    FixUps latest;
    const std::size_t kept = std::min(latestCount_, kLatest);
    for (std::size_t k = latestCount_ - kept; k < latestCount_; ++k) {
      latest.Add(latest_[k % kLatest]);
    }
    fixUps_.PreferLater(latest);
  }

  // The cheapest fix-up of the settled stream for each number of tokens to add.
  const FixUps& Fixes() const { return fixUps_; }

  // Ends the stream of an input of length bytes, cut or not, as IGroupWriter::Finish does.
  void Finish(std::uint64_t length, bool cut) { writer_.Finish(length, cut); }

 private:
  // Settled references kept to the end, the latest ones: turning one of them leaves all the
  // groups before it as they are.
  static constexpr std::size_t kLatest = 64;

  IGroupWriter writer_;
  FixUps fixUps_;
  // The latest settled references, the one after the last at latestCount_ modulo kLatest.
  std::array<SettledReference, kLatest> latest_{};
  std::size_t latestCount_ = 0;
  // The input offset of the open group's first token, or of the next token when it has none.
  std::uint64_t groupInput_ = 0;
};

}  // namespace pack
