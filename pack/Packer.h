#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/MatchFinder.h"

namespace pack {

// What Pack produced: a whole compressed file, or the reason no such file exists.
struct PackResult {
  // Header and groups, ready to be written out; empty when packing failed.
  std::vector<std::uint8_t> bytes;
  // One line saying why the input cannot be packed; empty on success.
  std::string error;

  // True when bytes holds a compressed file.
  bool Ok() const { return error.empty(); }
};

// Compresses input into a file that the decoder turns back into exactly input, or fails when no
// arrangement of whole groups of eight tokens spells out input; matches are first searched with
// chainSteps, then exhaustively if that finds no arrangement.
PackResult Pack(const std::vector<std::uint8_t>& input,
                std::size_t chainSteps = kDefaultChainSteps);

}  // namespace pack
