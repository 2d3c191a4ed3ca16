#include "bench/ScanCorpus.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "format/LzssFormat.h"
#include "pack/Packer.h"
#include "stream/ByteOrder.h"

namespace scan_corpus {
namespace {

constexpr const char* kWords[] = {
    "the",        "of",      "and",       "to",         "a",        "in",       "is",
    "that",       "for",     "it",        "as",         "was",      "with",     "be",
    "by",         "on",      "not",       "he",         "this",     "are",      "or",
    "his",        "from",    "at",        "which",      "but",      "have",     "an",
    "had",        "they",    "you",       "were",       "their",    "one",      "all",
    "we",         "can",     "her",       "has",        "there",    "been",     "if",
    "more",       "when",    "will",      "would",      "who",      "so",       "no",
    "file",       "stream",  "window",    "program",    "license",  "software", "copy",
    "source",     "code",    "system",    "data",       "offset",   "header",   "record",
    "table",      "between", "without",   "under",      "whatever", "through",  "against",
    "distribute", "modify",  "warranty",  "permission", "notice",   "version",  "general",
    "public",     "terms",   "conditions"};

std::string Word(Rng& rng) {
  // Zipf-like: the first words far more often.
  const std::size_t count = std::size(kWords);
  const std::size_t a = rng.Below(count);
  const std::size_t b = rng.Below(count);
  return kWords[std::min(a, b)];
}

void AppendText(Bytes& out, std::size_t size, Rng& rng) {
  std::size_t sentence = 0;
  while (out.size() < size) {
    std::string word = Word(rng);
    if (sentence == 0 && !word.empty()) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    if (rng.Below(40) == 0) word = std::to_string(rng.Below(100000));
    out.insert(out.end(), word.begin(), word.end());
    ++sentence;
    if (sentence > 4 + rng.Below(14)) {
      out.push_back(rng.Below(5) == 0 ? ',' : '.');
      sentence = 0;
      out.push_back(rng.Below(6) == 0 ? '\n' : ' ');
    } else {
      out.push_back(' ');
    }
  }
  out.resize(size);
}

void AppendRecords(Bytes& out, std::size_t size, Rng& rng) {
  // One layout per call: an id, a time, a kind, a name, samples and padding.
  const std::size_t nameLength = 4 + rng.Below(13);
  const std::size_t samples = rng.Below(5);
  const std::size_t padding = rng.Below(9);
  auto id = static_cast<std::uint32_t>(rng.Below(1000));
  auto time = static_cast<std::uint32_t>(1600000000 + rng.Below(100000000));
  std::uint8_t field[4];
  while (out.size() < size) {
    byte_order::StoreLittle<std::uint32_t>(id++, field);
    out.insert(out.end(), field, field + 4);
    time += static_cast<std::uint32_t>(rng.Below(600));
    byte_order::StoreLittle<std::uint32_t>(time, field);
    out.insert(out.end(), field, field + 4);
    byte_order::StoreLittle<std::uint16_t>(static_cast<std::uint16_t>(rng.Below(7)), field);
    out.insert(out.end(), field, field + 2);
    const std::string name = Word(rng);
    for (std::size_t i = 0; i < nameLength; ++i) {
      out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    }
    for (std::size_t s = 0; s < samples; ++s) {
      byte_order::StoreLittle<std::uint32_t>(static_cast<std::uint32_t>(rng.Below(4096)), field);
      out.insert(out.end(), field, field + 4);
    }
    out.insert(out.end(), padding, 0);
  }
  out.resize(size);
}

void AppendRuns(Bytes& out, std::size_t size, Rng& rng) {
  while (out.size() < size) {
    const std::size_t length = 1 + rng.Below(rng.Below(4) == 0 ? 2000 : 40);
    const auto kind = static_cast<std::uint8_t>(rng.Below(4));
    if (kind == 3) {
      // A short pattern repeated.
      const std::size_t period = 2 + rng.Below(6);
      Bytes pattern(period);
      for (auto& b : pattern) b = rng.Byte();
      for (std::size_t i = 0; i < length; ++i) out.push_back(pattern[i % period]);
    } else {
      const std::uint8_t value = kind == 0 ? 0 : (kind == 1 ? 0xFF : rng.Byte());
      out.insert(out.end(), length, value);
    }
  }
  out.resize(size);
}

void AppendRandom(Bytes& out, std::size_t size, Rng& rng) {
  while (out.size() + 8 <= size) {
    const std::uint64_t v = rng.Next();
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  while (out.size() < size) out.push_back(rng.Byte());
}

void AppendCode(Bytes& out, std::size_t size, Rng& rng) {
  const Bytes& code = MachineCode();
  if (code.size() < 4096) {
    AppendRandom(out, size, rng);
    return;
  }
  while (out.size() < size) {
    const std::size_t want = std::min<std::size_t>(size - out.size(), code.size());
    const std::size_t from = rng.Below(code.size() - want + 1);
    out.insert(out.end(), code.begin() + static_cast<std::ptrdiff_t>(from),
               code.begin() + static_cast<std::ptrdiff_t>(from + want));
  }
}

std::string TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/scan-bench-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  if (mkdtemp(name.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary directory");
  return name.data();
}

Bytes ReadFile(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes;
  if (!in) return bytes;
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0));
  in.seekg(0);
  bytes.resize(std::min(size, limit));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// input compressed by command (gzip or xz with its options), made at run time.
Bytes Compress(const Bytes& input, const std::string& command) {
  const std::string dir = TempDir();
  const std::string in = dir + "/in";
  const std::string out = dir + "/out";
  {
    std::ofstream file(in, std::ios::binary);
    file.write(reinterpret_cast<const char*>(input.data()),
               static_cast<std::streamsize>(input.size()));
  }
  const std::string line = command + " -c < '" + in + "' > '" + out + "'";
  const int status = std::system(line.c_str());
  Bytes result = status == 0 ? ReadFile(out, ~std::size_t{0}) : Bytes{};
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir.c_str());
  if (result.empty()) throw std::runtime_error("cannot run " + command);
  return result;
}

// Compressed bytes, made once from text, records and code: gzip and xz output alternating.
const Bytes& CompressedPool() {
  static const Bytes pool = [] {
    Rng rng(77);
    Bytes made;
    int round = 0;
    while (made.size() < (std::size_t{96} << 20)) {
      Bytes input;
      AppendText(input, std::size_t{12} << 20, rng);
      AppendRecords(input, std::size_t{24} << 20, rng);
      AppendCode(input, std::size_t{48} << 20, rng);
      const Bytes packed = Compress(input, round % 2 == 0 ? "gzip -6" : "xz -1 -T1");
      made.insert(made.end(), packed.begin(), packed.end());
      ++round;
    }
    return made;
  }();
  return pool;
}

struct Token {
  bool literal;
  std::uint8_t byte;
  int position;
  int length;
};

}  // namespace

const char* PayloadName(Payload payload) {
  constexpr const char* kNames[] = {"text", "executable", "records", "random", "runs"};
  return kNames[static_cast<int>(payload)];
}

const char* FillerName(Filler filler) {
  constexpr const char* kNames[] = {
      "random", "text", "code", "zeros", "erased (0xFF)", "compressed (gzip, xz)", "records"};
  return kNames[static_cast<int>(filler)];
}

const char* EncoderName(Encoder encoder) {
  constexpr const char* kNames[] = {"packer", "greedy, zeros, whole", "greedy, zeros, cut",
                                    "greedy, written, whole", "greedy, written, cut"};
  return kNames[static_cast<int>(encoder)];
}

const Bytes& MachineCode() {
  static const Bytes code = [] {
    Bytes read;
    constexpr std::size_t kWanted = std::size_t{320} << 20;
    for (const char* folder : {"/usr/bin", "/usr/lib/x86_64-linux-gnu", "/usr/lib"}) {
      std::error_code error;
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().string());
      }
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        if (read.size() >= kWanted) break;
        const Bytes file = ReadFile(name, std::size_t{16} << 20);
        if (file.size() < 4096 || std::memcmp(file.data(),
                                              "\x7F"
                                              "ELF",
                                              4) != 0)
          continue;
        read.insert(read.end(), file.begin(), file.end());
      }
    }
    return read;
  }();
  return code;
}

Bytes MakePayload(Payload payload, std::size_t size, Rng& rng) {
  Bytes out;
  out.reserve(size);
  switch (payload) {
    case Payload::kText:
      AppendText(out, size, rng);
      break;
    case Payload::kExecutable:
      AppendCode(out, size, rng);
      break;
    case Payload::kRecords:
      AppendRecords(out, size, rng);
      break;
    case Payload::kRandom:
      AppendRandom(out, size, rng);
      break;
    case Payload::kRuns:
      AppendRuns(out, size, rng);
      break;
    case Payload::kCount:
      break;
  }
  return out;
}

Bytes MakeFiller(Filler filler, std::size_t size, Rng& rng) {
  Bytes out;
  out.reserve(size);
  switch (filler) {
    case Filler::kRandom:
      AppendRandom(out, size, rng);
      break;
    case Filler::kText:
      AppendText(out, size, rng);
      break;
    case Filler::kCode:
      AppendCode(out, size, rng);
      break;
    case Filler::kZeros:
      out.assign(size, 0);
      break;
    case Filler::kErased:
      out.assign(size, 0xFF);
      break;
    case Filler::kCompressed: {
      const Bytes& pool = CompressedPool();
      while (out.size() < size) {
        const std::size_t want = std::min(size - out.size(), pool.size());
        const std::size_t from = rng.Below(pool.size() - want + 1);
        out.insert(out.end(), pool.begin() + static_cast<std::ptrdiff_t>(from),
                   pool.begin() + static_cast<std::ptrdiff_t>(from + want));
      }
      break;
    }
    case Filler::kRecords:
      while (out.size() < size) {
        Bytes block;
        AppendRecords(block, std::min<std::size_t>(size - out.size(), 1 + rng.Below(1 << 20)), rng);
        out.insert(out.end(), block.begin(), block.end());
      }
      break;
    case Filler::kCount:
      break;
  }
  return out;
}

Bytes GreedyEncode(const Bytes& payload, bool useZeros, bool whole) {
  const std::size_t size = payload.size();
  constexpr std::size_t kHashSize = 1 << 16;
  constexpr int kChainSteps = 256;
  std::vector<std::int64_t> head(kHashSize, -1);
  std::vector<std::int64_t> prev(size, -1);
  const auto hashAt = [&](std::size_t i) {
    return ((static_cast<std::uint32_t>(payload[i]) << 8) ^
            (static_cast<std::uint32_t>(payload[i + 1]) << 4) ^ (payload[i + 2] * 2654435761u)) &
           (kHashSize - 1);
  };
  std::size_t inserted = 0;
  const auto insertUpTo = [&](std::size_t end) {
    for (; inserted < end && inserted + 2 < size; ++inserted) {
      const std::size_t h = hashAt(inserted);
      prev[inserted] = head[h];
      head[h] = static_cast<std::int64_t>(inserted);
    }
  };
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < size) {
    insertUpTo(i);
    int bestLength = 0;
    std::int64_t bestSource = 0;
    const int most = static_cast<int>(std::min<std::size_t>(lzss::kMaxMatch, size - i));
    if (most >= lzss::kMinMatch) {
      int steps = 0;
      for (std::int64_t s = head[hashAt(i)];
           s >= 0 && static_cast<std::int64_t>(i) - s <= lzss::kWindowSize && steps < kChainSteps;
           s = prev[static_cast<std::size_t>(s)], ++steps) {
        int length = 0;
        while (length < most &&
               payload[static_cast<std::size_t>(s) + static_cast<std::size_t>(length)] ==
                   payload[i + static_cast<std::size_t>(length)]) {
          ++length;
        }
        if (length > bestLength) {
          bestLength = length;
          bestSource = s;
          if (length == most) break;
        }
      }
      // A copy from one byte back (a run) is on no chain when i - 1 is the chain's own start.
      if (i >= 1) {
        int length = 0;
        while (length < most && payload[i + static_cast<std::size_t>(length)] == payload[i - 1]) {
          ++length;
        }
        if (length > bestLength) {
          bestLength = length;
          bestSource = static_cast<std::int64_t>(i) - 1;
        }
      }
      if (useZeros && i < static_cast<std::size_t>(lzss::kWindowSize)) {
        // The farthest cell back was never written: zeros, then the payload's first bytes.
        const std::int64_t source = static_cast<std::int64_t>(i) - lzss::kWindowSize;
        int length = 0;
        while (length < most) {
          const std::int64_t from = source + length;
          const std::uint8_t byte = from < 0 ? 0 : payload[static_cast<std::size_t>(from)];
          if (byte != payload[i + static_cast<std::size_t>(length)]) break;
          ++length;
        }
        if (length > bestLength) {
          bestLength = length;
          bestSource = source;
        }
      }
    }
    if (bestLength >= lzss::kMinMatch) {
      const int position = static_cast<int>((lzss::kWindowStart + bestSource) & lzss::kWindowMask);
      tokens.push_back({false, 0, position, bestLength});
      i += static_cast<std::size_t>(bestLength);
    } else {
      tokens.push_back({true, payload[i], 0, 1});
      ++i;
    }
  }
  if (whole) {
    // Split references from the end into a literal and the rest of the copy.
    std::size_t missing = (8 - tokens.size() % 8) % 8;
    for (std::size_t t = tokens.size(); t > 0 && missing > 0; --t) {
      Token& token = tokens[t - 1];
      if (token.literal) continue;
      std::size_t produced = 0;
      for (std::size_t u = 0; u + 1 < t; ++u)
        produced += static_cast<std::size_t>(tokens[u].length);
      std::vector<Token> split;
      while (missing > 0 && token.length > lzss::kMinMatch) {
        split.push_back({true, payload[produced + split.size()], 0, 1});
        token.position = (token.position + 1) & lzss::kWindowMask;
        --token.length;
        --missing;
      }
      tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(t - 1), split.begin(),
                    split.end());
    }
  }
  Bytes out(4);
  byte_order::StoreLittle<std::uint32_t>(static_cast<std::uint32_t>(size), out.data());
  for (std::size_t g = 0; g < tokens.size(); g += 8) {
    const std::size_t flagAt = out.size();
    out.push_back(0);
    for (std::size_t k = 0; k < 8 && g + k < tokens.size(); ++k) {
      const Token& token = tokens[g + k];
      if (token.literal) {
        out[flagAt] = static_cast<std::uint8_t>(out[flagAt] | (1u << k));
        out.push_back(token.byte);
      } else {
        out.push_back(lzss::ReferenceFirstByte(token.position));
        out.push_back(lzss::ReferenceSecondByte(token.position, token.length));
      }
    }
  }
  return out;
}

Bytes Encode(Encoder encoder, const Bytes& payload) {
  switch (encoder) {
    case Encoder::kPacker: {
      pack::PackResult result = pack::Pack(payload);
      if (!result.Ok()) return {};
      // A cut file ends in the lone first byte of a reference, which is not the stream's.
      if (result.outcome == pack::Outcome::kCut) result.bytes.pop_back();
      return result.bytes;
    }
    case Encoder::kGreedyZerosWhole:
      return GreedyEncode(payload, true, true);
    case Encoder::kGreedyZerosCut:
      return GreedyEncode(payload, true, false);
    case Encoder::kGreedyWrittenWhole:
      return GreedyEncode(payload, false, true);
    case Encoder::kGreedyWrittenCut:
      return GreedyEncode(payload, false, false);
    case Encoder::kCount:
      break;
  }
  return {};
}

Container MakeContainer(Filler filler, std::size_t streams, Rng& rng) {
  Container container;
  Bytes& bytes = container.bytes;
  const auto fill = [&](std::size_t size) {
    const Bytes gap = MakeFiller(filler, size, rng);
    bytes.insert(bytes.end(), gap.begin(), gap.end());
  };
  fill(rng.Below(4097));
  for (std::size_t s = 0; s < streams; ++s) {
    Planted planted;
    planted.payload = static_cast<Payload>(rng.Below(static_cast<std::size_t>(Payload::kCount)));
    planted.encoder = static_cast<Encoder>(rng.Below(static_cast<std::size_t>(Encoder::kCount)));
    // Decoded sizes evenly on a logarithmic scale from 64 bytes to 256 KiB.
    const double exponent = 6.0 + static_cast<double>(rng.Below(1 << 20)) / (1 << 20) * 12.0;
    auto size = static_cast<std::size_t>(std::pow(2.0, exponent));
    Bytes stream;
    for (int attempt = 0; attempt < 16 && stream.empty(); ++attempt, ++size) {
      stream = Encode(planted.encoder, MakePayload(planted.payload, size, rng));
    }
    if (stream.empty()) continue;
    planted.offset = bytes.size();
    planted.inLength = stream.size();
    planted.header = byte_order::LoadLittle<std::uint32_t>(stream.data());
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    container.streams.push_back(planted);
    switch (rng.Below(3)) {
      case 0:
        break;   // the next stream adjacent
      case 1: {  // aligned
        const std::size_t align = std::size_t{16} << (rng.Below(3) * 4);
        fill((align - bytes.size() % align) % align);
        break;
      }
      default:
        fill(1 + 2 * rng.Below(2048));
        break;  // an odd gap
    }
  }
  // Something follows the last stream, as in a file of several: at least one group's worth.
  fill(64 + rng.Below(4096));
  return container;
}

}  // namespace scan_corpus
