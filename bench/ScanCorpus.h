#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The scanner's benchmark corpus: payloads, the encoders that make streams of them, fillers and
// containers of streams between fillers, all from a seed; only the executables are read from this
// machine at run time (never committed).
namespace scan_corpus {

using Bytes = std::vector<std::uint8_t>;

// A seeded source of numbers whose mapping to ranges is our own, the same on every platform.
class Rng final {
 public:
  // Seeds are mixed first: the states of seeds s and s + 1 would otherwise lie one step apart,
  // and their sequences would be the same numbers shifted by one.
  explicit Rng(std::uint64_t seed) : state_(Mix(seed + 0x6A09E667F3BCC909ull)) {}
  // The next 64 bits (splitmix64).
  std::uint64_t Next() { return Mix(state_ += 0x9E3779B97F4A7C15ull); }
  // A number from 0 to bound - 1 (bound > 0).
  std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next() >> 56); }

 private:
  static std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
};

// What a payload holds.
enum class Payload { kText, kExecutable, kRecords, kRandom, kRuns, kCount };

// What fills the space between streams.
enum class Filler { kRandom, kText, kCode, kZeros, kErased, kCompressed, kRecords, kCount };

// What made a stream.
enum class Encoder {
  kPacker,              // the project's packer: whole groups, or a cut group where it must
  kGreedyZerosWhole,    // greedy, copying never-written zeros, whole last group where it can
  kGreedyZerosCut,      // greedy, copying never-written zeros, last group as it falls
  kGreedyWrittenWhole,  // greedy over written cells only, whole last group where it can
  kGreedyWrittenCut,    // greedy over written cells only, last group as it falls
  kCount
};

const char* PayloadName(Payload payload);
const char* FillerName(Filler filler);
const char* EncoderName(Encoder encoder);

// Executable bytes of this machine (its programs and libraries), read once; empty when none can
// be read.
const Bytes& MachineCode();

// A payload of size bytes.
Bytes MakePayload(Payload payload, std::size_t size, Rng& rng);

// size bytes of filler. Compressed filler is gzip and xz output made at run time.
Bytes MakeFiller(Filler filler, std::size_t size, Rng& rng);

// The greedy encoder: at each position the longest copy (3 to 18 bytes) that the window holds,
// from written cells and, when useZeros, from cells never written (which read as zeros), the
// nearest first; otherwise a literal. With whole, references near the end are split into a
// literal and a shorter copy until the tokens fill whole groups, where they can.
Bytes GreedyEncode(const Bytes& payload, bool useZeros, bool whole);

// The stream of payload from encoder; empty when the packer refuses the payload.
Bytes Encode(Encoder encoder, const Bytes& payload);

// A stream planted in a container.
struct Planted {
  std::uint64_t offset = 0;
  std::uint64_t inLength = 0;
  std::uint32_t header = 0;
  Payload payload = Payload::kText;
  Encoder encoder = Encoder::kPacker;
};

// A container: streams between fillers, adjacent, aligned or at odd offsets.
struct Container {
  Bytes bytes;
  std::vector<Planted> streams;
};

// A container of about `streams` streams of decoded sizes 64 bytes to 256 KiB (some below 256,
// which a scan must not report), in filler, ending in filler.
Container MakeContainer(Filler filler, std::size_t streams, Rng& rng);

}  // namespace scan_corpus
