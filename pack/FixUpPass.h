#pragma once

#include <cstdint>

#include "pack/IMatchingPass.h"
#include "pack/IPackSink.h"
#include "pack/Packer.h"

namespace pack {

// The fix-up pass: writes into `to` the packed file made from the matching pass's stream in
// `from`, with the settled references that plan.turns names turned into leading literals and the
// rest of their copy, cut at the end if plan.cut says so. A reference names an absolute window
// cell and every byte keeps its place in the output, so the tokens stay as they are and only
// their grouping moves: the groups before the first turned reference are copied as they are, and
// the rest is read through the decoder's steps and regrouped. Throws IException when a sink fails
// or the stream does not hold what plan says.
void FixUpPass(IPackSink& from, const PassResult& plan, const PackOptions& options,
               std::uint64_t expectedSize, IPackSink& to);

}  // namespace pack
