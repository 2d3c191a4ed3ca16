// The packer's library: any input into a stream that the decoder decodes back to exactly it, in
// memory (Pack) or read once from any source into sinks of the caller's kind (PackStream). It
// knows no command line and no file: quorlex-pack (pack_command/) and the Python module bring
// their own files as sinks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "pack/IPackSink.h"
#include "pack/MatchFinder.h"
#include "tool/IChunkSource.h"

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

// The packer's passes, in the order they run; each after the first runs only when needed.
enum class PackPass {
  // Reads the input, matches every position and settles the cheapest split as it goes.
  kMatch,
  // Matches again, every candidate searched, over the first pass's stream read back, when that
  // pass's search was cut short somewhere and found no whole groups.
  kRetry,
  // Makes the packed file from a pass's stream by turning settled references into literals and
  // the rest of their copy, which sets the token count right.
  kFixUp,
};

// Told which pass runs, how many input bytes it has been through and the input's size
// (kUnknownSize for a stream); called after every read, so it must be quick.
using Progress = std::function<void(PackPass pass, std::uint64_t done, std::uint64_t total)>;

// How PackStream works.
struct PackOptions {
  // Candidates examined per hash chain and position in the first search.
  std::size_t chainSteps = kDefaultChainSteps;
  // Inputs longer than this are refused as soon as they pass it.
  std::uint64_t maxLength = kMaxLength;
  // Told of the passes' progress, when set.
  Progress progress;
};

// Where the passes write their streams: a new sink for each pass, let go of once no later pass
// reads it.
class IPassSinks {
 public:
  IPassSinks() = default;
  IPassSinks(const IPassSinks&) = delete;
  IPassSinks& operator=(const IPassSinks&) = delete;
  IPassSinks(IPassSinks&&) = delete;
  IPassSinks& operator=(IPassSinks&&) = delete;
  virtual ~IPassSinks() = default;

  // A new, empty sink, valid until it is dropped; throws IException (or the sink's own error)
  // when it cannot be made.
  virtual IPackSink& Make() = 0;

  // Lets go of a sink that Make gave and no pass reads any more.
  virtual void Drop(IPackSink& sink) = 0;
};

// What the passes made of an input.
struct PackReport {
  Outcome outcome = Outcome::kUnspellable;
  // The input's length; for kTooLong one more than the longest allowed, or the known size.
  std::uint64_t length = 0;
};

// Packs input, whose size is expectedSize when known, holding memory bounded whatever the
// input's length: whole groups where some arrangement of them spells out exactly the input,
// otherwise a cut last group where one does, otherwise nothing. Each pass writes into a sink of
// its own; a later pass reads back the one before, so the input is read once. For kWhole and
// kCut every sink but the last made is dropped, and that one holds the packed file, complete;
// for any other outcome all are dropped. Throws IException when the input or a sink fails.
PackReport PackPasses(IChunkSource& input, std::uint64_t expectedSize, IPassSinks& sinks,
                      const PackOptions& options = {});

// What PackStream made of its input, with the packed file in the caller's own kind of sink.
template <class Sink>
struct Packed {
  Outcome outcome = Outcome::kUnspellable;
  // The input's length, as PackReport gives it.
  std::uint64_t length = 0;
  // The packed file for kWhole and kCut, complete; empty otherwise.
  std::unique_ptr<Sink> file;
};

// Packs input as PackPasses does, each pass into a sink that newSink() returns as a
// std::unique_ptr of the caller's kind of IPackSink, which the packed file comes back in.
template <class NewSink>
auto PackStream(IChunkSource& input, std::uint64_t expectedSize, NewSink newSink,
                const PackOptions& options = {})
    -> Packed<typename std::invoke_result_t<NewSink&>::element_type> {
  using Sink = typename std::invoke_result_t<NewSink&>::element_type;
  // The sinks the passes made and have not dropped, owned here in the caller's kind.
  class Sinks final : public IPassSinks {
   public:
    explicit Sinks(NewSink& make) : make_(make) {}
    IPackSink& Make() override {
      made_.push_back(make_());
      return *made_.back();
    }
    void Drop(IPackSink& sink) override {
      made_.erase(std::find_if(made_.begin(), made_.end(), [&](const std::unique_ptr<Sink>& made) {
        return made.get() == &sink;
      }));
    }
    // The one sink left, the packed file.
    std::unique_ptr<Sink> Last() { return made_.size() == 1 ? std::move(made_.back()) : nullptr; }

   private:
    NewSink& make_;
    std::vector<std::unique_ptr<Sink>> made_;
  };
  Sinks sinks(newSink);
  const PackReport report = PackPasses(input, expectedSize, sinks, options);
  Packed<Sink> packed;
  packed.outcome = report.outcome;
  packed.length = report.length;
  if (report.outcome == Outcome::kWhole || report.outcome == Outcome::kCut) {
    packed.file = sinks.Last();
  }
  return packed;
}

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
