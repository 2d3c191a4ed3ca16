#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/FixUps.h"
#include "pack/IInputHistory.h"
#include "pack/IPackSink.h"
#include "pack/ISettledStream.h"
#include "pack/MatchFinder.h"
#include "pack/Packer.h"
#include "pack/Parse.h"
#include "tool/IChunkSource.h"

namespace pack {

// What a matching pass made of the input.
struct PassResult {
  Outcome outcome = Outcome::kUnspellable;
  std::uint64_t length = 0;
  // Whether the stream is the packed file; else it decodes to the input when read token by token,
  // for a retry pass to read back or, with the turns below, for the fix-up pass to make the file.
  bool final = false;
  // Whether some search was cut short, so a longer match may have been missed somewhere.
  bool bounded = false;
  // For a stream that is not final but has an outcome: the settled references to turn. The last
  // stretch is already split for them, so a copy that turns them, cut at the end if so, is the
  // packed file.
  std::vector<Turn> turns;
  bool cut = false;
};

// The matching pass: reads the input, matches every position, settles and writes the cheapest
// split of each stretch as it goes, and arranges the last stretch (ILastStretch.h).
class IMatchingPass final {
 public:
  // A pass of the given kind over input, whose size is expectedSize when known, examining at most
  // chainSteps candidates per position, that writes its stream into sink; input and sink outlive
  // the pass.
  IMatchingPass(PackPass pass, IChunkSource& input, std::uint64_t expectedSize,
                const PackOptions& options, std::size_t chainSteps, IPackSink& sink);

  // Reads and packs the whole input; throws IException when the input or the sink fails.
  PassResult Run();

 private:
  // Reads one more chunk; false once the input passes the longest length allowed.
  bool ReadMore();
  // Writes the cheapest split of the first pending bytes, keeping a few kilobytes back.
  void Settle();

  PackPass pass_;
  IChunkSource& input_;
  std::uint64_t expectedSize_;
  const PackOptions& options_;
  IMatchFinder finder_;
  ISettledStream stream_;
  IInputHistory history_;
  // Next position to match, and the first position whose token is not written yet.
  std::uint64_t matched_;
  std::uint64_t pendingStart_;
  // The matches of the positions from pendingStart_ on.
  std::vector<Match> pending_;
  Split<AnyCount> split_;
};

}  // namespace pack
