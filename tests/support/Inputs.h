#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

// Generated inputs of the tests: the same seed gives the same bytes on every platform. Two
// families: shapes of input drawn from one shared Rng, and inputs made from a seed alone.
namespace testing_support {

// A fixed-seed source of numbers whose mapping to ranges is our own, since the standard
// distributions may differ between standard libraries while the engine may not.
class Rng final {
 public:
  // Starts the sequence of seed.
  explicit Rng(std::uint32_t seed) : engine_(seed) {}

  // The next 32 bits of the engine.
  std::uint32_t Next() { return static_cast<std::uint32_t>(engine_()); }

  // A number from 0 to bound - 1 (bound > 0), from the high half of a 64-bit product.
  std::uint32_t Below(std::uint32_t bound) {
    const std::uint64_t product = static_cast<std::uint64_t>(Next()) * bound;
    return static_cast<std::uint32_t>(product >> 32);
  }

  // A byte of any value.
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next() >> 24); }

 private:
  std::mt19937 engine_;
};

// The shapes of input drawn from an Rng.
enum class InputKind {
  kText,    // prose: words, punctuation, numbers and line ends
  kBinary,  // records with little-endian fields, string tables, zero padding, noise, samples
  kRuns,    // runs of one byte or of short patterns, from a few bytes to thousands
  kRandom,  // bytes without structure
};

// Reads "text", "binary", "runs" or "random"; false for anything else.
bool ParseInputKind(const std::string& name, InputKind& kind);

// An input of kind with exactly n bytes, n being 0, 8 or at least 10, that the packer must be able
// to pack: when n is not a multiple of 8, a run of min(19, n) equal bytes is planted in it, since
// such a run lets references of every length from 3 to 18 fix the token count (without it, short
// text or any random bytes may have no arrangement in whole groups at all).
std::string MakeInput(InputKind kind, std::size_t n, Rng& rng);

// n bytes without structure from seed alone, by a xorshift of our own.
std::string SeededNoise(std::size_t n, std::uint32_t seed);

// n text-like bytes: words from a small vocabulary in an order drawn from SeededNoise(n, seed), so
// repeats are frequent but irregular, as in prose.
std::string SeededWords(std::size_t n, std::uint32_t seed);

// n bytes in which no 3-byte sequence recurs within 32512 bytes, far beyond the window, and no
// byte is zero: the decoder's window never holds a reference for them, so the only arrangement is
// all literals. Pairs a byte below 128 with one above, counting through 127 * 128 values.
std::string NoRepeats(std::size_t n);

// An 18-byte block, then the given number of decoys that each repeat its first 4 bytes and end in
// 2 bytes of their own, then the block again. Only a search that gets past all the decoys finds
// the 18-byte repeat.
std::string DecoyedRepeat(std::size_t decoys);

// A compressed file that decodes to 8 + 128 * groups bytes: eight literals, then groups of eight
// 16-byte references that repeat them. Its output outgrows any pipe's buffer with a trace of
// about six bytes per output byte.
std::string RepeatingStream(std::size_t groups);

}  // namespace testing_support
