/*
 * Builds the byte strings that tests feed to the packer and decoder. The generators behind
 * MakeInput draw from the caller's Rng, so a result depends on each draw made earlier, and adding,
 * dropping or reordering one changes the bytes that follow. The seeded and counted generators keep
 * no state between calls. Sized generators mostly append whole pieces until they reach n and then
 * cut the excess, which gives exactly n bytes and an empty string for 0.
 */
#include "tests/support/Inputs.h"

#include <algorithm>

namespace testing_support {
namespace {

// Appends the low `bytes` bytes of value, least significant first.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    // Shifting keeps the result independent of the host's byte order: 0x8011 in 2 bytes becomes 11
    // 80. A count above 4 would shift past the value's width.
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// Sentences of common words, some numbers, commas, CR LF and LF line ends and paragraphs.
std::string Text(std::size_t n, Rng& rng) {
  static const char* const kWords[] = {
      "the",    "a",       "window", "of",      "group",  "token",    "literal", "reference",
      "copy",   "and",     "each",   "byte",    "is",     "from",     "where",   "it",
      "was",    "stored",  "before", "so",      "runs",   "repeat",   "when",    "output",
      "input",  "decoder", "reads",  "writes",  "eight",  "flag",     "bit",     "length",
      "offset", "header",  "trace",  "line",    "every",  "position", "zero",    "file",
      "which",  "then",    "again",  "quickly", "stream", "history",  "match",   "never"};
  constexpr std::uint32_t kWordCount = sizeof kWords / sizeof kWords[0];
  std::string out;
  std::size_t sentences = 0;
  while (out.size() < n) {
    const std::uint32_t words = 4 + rng.Below(11);
    for (std::uint32_t w = 0; w < words; ++w) {
      std::string word = kWords[rng.Below(kWordCount)];
      // The vocabulary draw has already been made, so a number replaces a word without saving a
      // draw.
      if (rng.Below(23) == 0) word = std::to_string(rng.Below(5000));
      // Digits sort below 'a', so a sentence that opens with a number is left alone.
      if (w == 0 && word[0] >= 'a') word[0] = static_cast<char>(word[0] - 'a' + 'A');
      out += word;
      if (w + 1 < words) out += rng.Below(9) == 0 ? ", " : " ";
    }
    out += rng.Below(5) == 0 ? "?" : ".";
    ++sentences;
    // Drawn even when a paragraph break makes it unused, so each sentence end takes the same
    // number of draws.
    const std::uint32_t end = rng.Below(10);
    if (sentences % 7 == 0) {
      out += "\r\n\r\n";
    } else if (end < 2) {
      out += end == 0 ? "\r\n" : "\n";
    } else {
      out += ' ';
    }
  }
  out.resize(n);
  return out;
}

// Blocks of the kinds a binary file holds, one after another in a random order.
std::string Binary(std::size_t n, Rng& rng) {
  static const char* const kNames[] = {"item", "node", "edge", "table", "entry", "blob"};
  std::string out;
  // Declared outside the loop, like sample, so a later table continues the ids and a later signal
  // resumes at its last level.
  std::uint32_t id = rng.Next() % 100000;
  std::uint32_t sample = 0x8000;
  while (out.size() < n) {
    switch (rng.Below(5)) {
      case 0:  // a table of 16-byte records
        for (std::uint32_t r = 4 + rng.Below(40); r > 0; --r) {
          PutLe(out, id++, 4);
          PutLe(out, rng.Below(4), 2);
          PutLe(out, rng.Below(2) == 0 ? 0x0001u : 0x8011u, 2);
          PutLe(out, rng.Below(1000), 4);
          PutLe(out, 0, 4);
        }
        break;
      case 1:  // compressed or encrypted noise
        for (std::uint32_t k = 16 + rng.Below(300); k > 0; --k)
          out.push_back(static_cast<char>(rng.Byte()));
        break;
      case 2:  // a table of NUL-terminated names
        for (std::uint32_t k = 3 + rng.Below(18); k > 0; --k) {
          out += kNames[rng.Below(6)];
          out += "_" + std::to_string(rng.Below(300));
          out.push_back('\0');
        }
        break;
      case 3:  // padding with zeros to a 256-byte boundary, or a stretch of them
        // At size 300 the padding is 256 - 44 = 212 zeros; at an exact multiple of 256 it is a
        // full 256, so the block is never empty.
        out.append(rng.Below(2) == 0 ? 256 - out.size() % 256 : 16 + rng.Below(600), '\0');
        break;
      default:  // 16-bit samples of a slowly varying signal
        for (std::uint32_t k = 32 + rng.Below(400); k > 0; --k) {
          // Adding 0xFFE0 modulo 65536 subtracts 32, so each step lies between -32 and +32: from
          // 0x8000 a draw of 0 gives 0x7FE0.
          sample = (sample + rng.Below(65) + 0xFFE0u) & 0xFFFFu;
          PutLe(out, sample, 2);
        }
        break;
    }
  }
  out.resize(n);
  return out;
}

// Runs of a byte or a short pattern, of lengths from one byte to thousands.
std::string Runs(std::size_t n, Rng& rng) {
  std::string out;
  while (out.size() < n) {
    // Mostly runs of one byte; some of a pattern up to a reference's longest length.
    const std::size_t period = rng.Below(10) < 7 ? 1 : 2 + rng.Below(17);
    std::string pattern;
    for (std::size_t k = 0; k < period; ++k) {
      const std::uint32_t pick = rng.Below(4);
      pattern.push_back(pick == 0   ? '\0'
                        : pick == 1 ? '\xFF'
                        : pick == 2 ? ' '
                                    : static_cast<char>(rng.Byte()));
    }
    std::size_t length = 0;
    switch (rng.Below(4)) {
      case 0:
        length = 1 + rng.Below(8);
        break;
      case 1:
        length = 3 + rng.Below(30);
        break;
      case 2:
        length = 20 + rng.Below(300);
        break;
      default:
        length = 200 + rng.Below(5000);
        break;
    }
    // The length counts bytes, not repetitions, so a pattern may stop midway: period 3 and length
    // 5 give bytes 0, 1, 2, 0, 1.
    for (std::size_t k = 0; k < length; ++k) out.push_back(pattern[k % period]);
  }
  out.resize(n);
  return out;
}

// Uniform bytes.
std::string Random(std::size_t n, Rng& rng) {
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng.Byte());
  return out;
}

}  // namespace

// An unknown name leaves kind untouched; matching is case-sensitive.
bool ParseInputKind(const std::string& name, InputKind& kind) {
  if (name == "text") {
    kind = InputKind::kText;
  } else if (name == "binary") {
    kind = InputKind::kBinary;
  } else if (name == "runs") {
    kind = InputKind::kRuns;
  } else if (name == "random") {
    kind = InputKind::kRandom;
  } else {
    return false;
  }
  return true;
}

std::string MakeInput(InputKind kind, std::size_t n, Rng& rng) {
  std::string out;
  switch (kind) {
    case InputKind::kText:
      out = Text(n, rng);
      break;
    case InputKind::kBinary:
      out = Binary(n, rng);
      break;
    case InputKind::kRuns:
      out = Runs(n, rng);
      break;
    case InputKind::kRandom:
      out = Random(n, rng);
      break;
  }
  // The run is one byte plus the 18 that a longest reference can copy from it. It overwrites, so
  // the size stays n. For n = 20 it starts at 0 or 1; for n below 19 it fills the whole input.
  if (n % 8 != 0) {
    const std::size_t run = std::min<std::size_t>(19, n);
    const std::size_t at = rng.Below(static_cast<std::uint32_t>(n - run + 1));
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), run, static_cast<char>(rng.Byte()));
  }
  return out;
}

std::string SeededNoise(std::size_t n, std::uint32_t seed) {
  std::string out(n, '\0');
  // Seed 0 starts from 1, since xorshift never leaves a zero state. The odd multiplier gives
  // different seeds different starting states.
  std::uint32_t state = seed * 2654435761u + 1u;
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state >> 24);
  }
  return out;
}

std::string SeededWords(std::size_t n, std::uint32_t seed) {
  static const char* const kWords[] = {
      "the ",     "window ", "of ",      "a ",      "group ",    "holds ", "eight ", "tokens ",
      "and ",     "each ",   "literal ", "is ",     "one ",      "byte ",  "while ", "every ",
      "copy ",    "reads ",  "back ",    "from ",   "where ",    "it ",    "was ",   "stored ",
      "before, ", "so ",     "runs ",    "repeat ", "quickly. ", "Then ",  "text ",  "ends.\n"};
  const std::string noise = SeededNoise(n, seed);
  std::string out;
  for (std::size_t k = 0; out.size() < n; ++k) {
    // Every word has at least 2 bytes, so k stays below n and no noise byte is used twice. As 256
    // is a multiple of 32, the words are equally likely.
    out += kWords[static_cast<std::uint8_t>(noise[k % n]) % 32];
  }
  out.resize(n);
  return out;
}

std::string NoRepeats(std::size_t n) {
  std::string out;
  for (std::size_t k = 0; out.size() < n; ++k) {
    // Any three consecutive bytes contain one whole pair, and a pair returns only after 127 * 128
    // steps. Step 127 gives 1, 255 and step 128 gives 2, 128.
    out.push_back(static_cast<char>(1 + (k / 128) % 127));
    out.push_back(static_cast<char>(128 + k % 128));
  }
  out.resize(n);
  return out;
}

std::string DecoyedRepeat(std::size_t decoys) {
  std::string block;
  for (int b = 1; b <= 18; ++b) block.push_back(static_cast<char>(b));
  std::string out = block;
  for (std::size_t k = 0; k < decoys; ++k) {
    out.append(block, 0, 4);
    // Decoy 70 ends in 129, 198. The block has 5 at that place, so a decoy matches exactly 4
    // bytes. The two blocks start 18 + 6 * decoys bytes apart, which decides whether a window
    // still reaches the first.
    out.push_back(static_cast<char>(128 + k / 64));
    out.push_back(static_cast<char>(192 + k % 64));
  }
  return out + block;
}

std::string RepeatingStream(std::size_t groups) {
  // The explicit length keeps the zero bytes of the header, and the split literal stops \xFF from
  // absorbing the hex digits A to F. Flag byte 0xFF marks eight literals.
  std::string stream(
      "\x00\x00\x00\x00\xFF"
      "ABCDEFGH",
      13);
  for (std::size_t group = 0; group < groups; ++group) {
    // Each reference copies 16 bytes from 0xFEE, where the first literal went.
    stream += '\x00';
    // EE FD reads as position 0xEE + 15 * 256 = 0xFEE and length 13 + 3 = 16. The first copy
    // overlaps its own output, repeating the eight letters; 4096 is a multiple of 8, so they stay
    // in step when the window wraps.
    for (int k = 0; k < 8; ++k) stream += "\xEE\xFD";
  }
  return stream;
}

}  // namespace testing_support
