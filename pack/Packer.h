#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pack/IByteSource.h"
#include "pack/IPackSink.h"
#include "pack/MatchFinder.h"

namespace pack {

// What became of an input.
enum class Outcome {
  // Whole groups of eight tokens, nothing after the last: decoding traces no "### EOF".
  kWhole,
  // Whole groups, then one that ends in the first byte of a reference: every byte decodes, and
  // the trace ends in "### EOF".
  kCut,
  // No stream of either shape decodes to exactly these bytes.
  kUnspellable,
  // Longer than the 32-bit header can state.
  kTooLong,
};

// The longest input the 32-bit header can state.
inline constexpr std::uint64_t kMaxLength = 0xFFFFFFFFu;

// The expected size of an input whose length is known only at its end, such as a pipe.
inline constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};

// Told how many input bytes have been read so far and the input's size (kUnknownSize for a
// stream); called after every read, so it must be quick.
using Progress = std::function<void(std::uint64_t consumed, std::uint64_t total)>;

// How PackStream works.
struct PackOptions {
  // Candidates examined per hash chain and position in the first search.
  std::size_t chainSteps = kDefaultChainSteps;
  // Inputs longer than this are refused as soon as they pass it.
  std::uint64_t maxLength = kMaxLength;
  // Told of the reading's progress, when set.
  Progress progress;
};

// Makes an empty sink for one pass of the packer; throws IException when it cannot.
using SinkFactory = std::function<std::unique_ptr<IPackSink>()>;

// What PackStream made of its input.
struct StreamResult {
  Outcome outcome = Outcome::kUnspellable;
  // The input's length; for kTooLong one more than the longest allowed, or the known size.
  std::uint64_t length = 0;
  // The packed file for kWhole and kCut, complete; empty otherwise.
  std::unique_ptr<IPackSink> sink;
};

// Packs input, whose size is expectedSize when known, into a sink from newSink, holding memory
// bounded whatever the input's length: whole groups where some arrangement of them spells out
// exactly the input, otherwise a cut last group where one does, otherwise nothing. A second or
// third pass, when needed, reads back the previous pass's sink, so the input is read once.
// Throws IException when the input or a sink fails.
StreamResult PackStream(IByteSource& input, std::uint64_t expectedSize, const SinkFactory& newSink,
                        const PackOptions& options = {});

// The one line that tells why an input was refused (kUnspellable, kTooLong), or what a cut file
// means (kCut); lengthKnown says whether the input's size was known before it was read.
std::string OutcomeMessage(Outcome outcome, std::uint64_t length, bool lengthKnown);

// What Pack produced: a compressed file, or the outcome that says why no such file exists.
struct PackResult {
  // Header and groups, ready to be written out; empty when packing failed.
  std::vector<std::uint8_t> bytes;
  // The shape of bytes, or why there are none.
  Outcome outcome = Outcome::kUnspellable;
  // The input's length, which the outcome's message states.
  std::uint64_t length = 0;

  // True when bytes holds a compressed file.
  bool Ok() const { return outcome == Outcome::kWhole || outcome == Outcome::kCut; }
  // The outcome's one line, as OutcomeMessage gives it for an input of known length.
  std::string Message() const { return OutcomeMessage(outcome, length, true); }
};

// Packs input in memory as PackStream does.
PackResult Pack(const std::vector<std::uint8_t>& input,
                std::size_t chainSteps = kDefaultChainSteps);

}  // namespace pack
