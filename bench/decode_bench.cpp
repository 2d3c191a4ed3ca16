// CPU cost of decoding, per kind of token, with no system call in the timed loop: the streams are
// in memory and the log's flushes end in a counter (DiscardTextOutput.cpp). Each benchmark also
// counts the calls that become system calls on files (stream reads and writes, log flushes) and
// the heap allocations, and fails when they leave one read per input byte, one write per output
// byte, three flushes per token line and no allocation at all.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/DiscardTextOutput.h"
#include "format/LzssFormat.h"
#include "stream/IDataStream.h"
#include "tool/Decoder.h"
#include "tool/ILogTrace.h"

namespace {

// Reads a fixed byte string the way the file stream reads a file: every typed read is one
// ReadBuf, and a short one throws with the offset unmoved.
class ByteSource final : public IDataStream {
 public:
  explicit ByteSource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {
    streamLength = static_cast<std::int64_t>(bytes.size());
  }

  void ReadBuf(void* buf, std::uint32_t length) override {
    ++calls_;
    if (streamOffset + length > streamLength) {
      throw EOFException(__FILE__, __LINE__, "ByteSource::ReadBuf: hit eof");
    }
    std::memcpy(buf, bytes_.data() + streamOffset, length);
    streamOffset += length;
  }

  void WriteBuf(const void* /*buf*/, std::uint32_t /*length*/) override {
    throw EOFException(__FILE__, __LINE__, "ByteSource::WriteBuf: read-only");
  }

  // ReadBuf calls so far: each is one read(2) on a file stream.
  std::uint64_t Calls() const { return calls_; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::uint64_t calls_ = 0;
};

// Takes the decoded bytes and keeps only their count and a checksum, so nothing grows.
class ByteSink final : public IDataStream {
 public:
  void ReadBuf(void* /*buf*/, std::uint32_t /*length*/) override {
    throw EOFException(__FILE__, __LINE__, "ByteSink::ReadBuf: write-only");
  }

  void WriteBuf(const void* buf, std::uint32_t length) override {
    ++calls_;
    const auto* bytes = static_cast<const std::uint8_t*>(buf);
    for (std::uint32_t i = 0; i < length; ++i) checksum_ = checksum_ * 31 + bytes[i];
    streamOffset += length;
  }

  // WriteBuf calls so far: each is one write(2) on a file stream.
  std::uint64_t Calls() const { return calls_; }
  // Bytes written so far.
  std::int64_t Bytes() const { return streamOffset; }
  // A value that depends on every byte written.
  std::uint64_t Checksum() const { return checksum_; }

 private:
  std::uint64_t calls_ = 0;
  std::uint64_t checksum_ = 0;
};

enum class TokenKind { kPrintableLiteral, kUnprintableLiteral, kReference3, kReference18 };

// Groups per decode: enough tokens that the header line is lost in the average.
constexpr int kGroups = 1024;
constexpr int kTokens = kGroups * lzss::kTokensPerGroup;

bool IsLiteral(TokenKind kind) {
  return kind == TokenKind::kPrintableLiteral || kind == TokenKind::kUnprintableLiteral;
}

int OutputBytesPerToken(TokenKind kind) {
  switch (kind) {
    case TokenKind::kReference3:
      return 3;
    case TokenKind::kReference18:
      return 18;
    default:
      return 1;
  }
}

// A compressed stream of kGroups full groups whose tokens are all of one kind; positions and
// byte values vary so that no branch is trivially predicted.
std::vector<std::uint8_t> BuildStream(TokenKind kind) {
  std::vector<std::uint8_t> stream = {0x10, 0x00, 0x00, 0x00};
  unsigned seed = 1;
  for (int group = 0; group < kGroups; ++group) {
    stream.push_back(IsLiteral(kind) ? 0xFF : 0x00);
    for (int token = 0; token < lzss::kTokensPerGroup; ++token) {
      seed = seed * 1103515245u + 12345u;
      const unsigned value = seed >> 16;
      switch (kind) {
        case TokenKind::kPrintableLiteral:
          stream.push_back(static_cast<std::uint8_t>(0x20 + value % 0x5F));
          break;
        case TokenKind::kUnprintableLiteral: {
          // 0x00-0x1F and 0x7F-0xFF.
          const unsigned pick = value % (0x20 + 0x81);
          stream.push_back(static_cast<std::uint8_t>(pick < 0x20 ? pick : 0x7F + (pick - 0x20)));
          break;
        }
        case TokenKind::kReference3:
        case TokenKind::kReference18: {
          const unsigned position = value & lzss::kWindowMask;
          const unsigned lengthNibble = kind == TokenKind::kReference3 ? 0x0 : 0xF;
          stream.push_back(static_cast<std::uint8_t>(position & 0xFF));
          stream.push_back(static_cast<std::uint8_t>(((position >> 4) & 0xF0) | lengthNibble));
          break;
        }
      }
    }
  }
  return stream;
}

void BM_Decode(benchmark::State& state, TokenKind kind) {
  const std::vector<std::uint8_t> stream = BuildStream(kind);
  const std::uint64_t inputBytes = stream.size() - lzss::kHeaderSize;
  const std::uint64_t outputBytes =
      static_cast<std::uint64_t>(kTokens) * static_cast<std::uint64_t>(OutputBytesPerToken(kind));
  // The header and flag lines are unindented: text and line end. Token lines add their tab.
  const std::uint64_t flushesPerDecode =
      2 * (1 + static_cast<std::uint64_t>(kGroups)) + 3 * static_cast<std::uint64_t>(kTokens);

  const std::uint64_t allocationsBefore = bench_support::AllocationCount();
  const bench_support::FlushCounts flushesBefore = bench_support::LogFlushCounts();
  std::uint64_t reads = 0;
  std::uint64_t writes = 0;
  std::int64_t produced = 0;
  for (auto _ : state) {
    ByteSource input(stream);
    ByteSink output;
    ILogTrace trace;
    if (Decode(input, output, trace) != DecodeOutcome::kDone) {
      state.SkipWithError("the decode did not finish");
      return;
    }
    benchmark::DoNotOptimize(output.Checksum());
    reads += input.Calls();
    writes += output.Calls();
    produced += output.Bytes();
  }
  const auto decodes = static_cast<std::uint64_t>(state.iterations());
  const std::uint64_t allocated = bench_support::AllocationCount() - allocationsBefore;
  const std::uint64_t flushes = bench_support::LogFlushCounts().writes - flushesBefore.writes;

  if (static_cast<std::uint64_t>(produced) != outputBytes * decodes) {
    state.SkipWithError("the decode produced the wrong number of bytes");
  } else if (reads != (1 + inputBytes) * decodes) {
    state.SkipWithError("input reads differ from one per byte after the one header read");
  } else if (writes != outputBytes * decodes) {
    state.SkipWithError("output writes differ from one per byte");
  } else if (flushes != flushesPerDecode * decodes) {
    state.SkipWithError("log flushes that carry bytes differ from the count the lines ask for");
  } else if (allocated != 0) {
    state.SkipWithError("the decode allocated memory");
  }

  const auto tokens = static_cast<double>(kTokens);
  state.SetItemsProcessed(static_cast<std::int64_t>(decodes) * kTokens);
  state.counters["time/token"] = benchmark::Counter(
      tokens, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["reads/token"] =
      static_cast<double>(reads) / static_cast<double>(decodes) / tokens;
  state.counters["writes/token"] =
      static_cast<double>(writes) / static_cast<double>(decodes) / tokens;
  state.counters["flushes/token"] =
      static_cast<double>(flushes) / static_cast<double>(decodes) / tokens;
  state.counters["allocs"] = static_cast<double>(allocated);
}

BENCHMARK_CAPTURE(BM_Decode, printable_literal, TokenKind::kPrintableLiteral);
BENCHMARK_CAPTURE(BM_Decode, unprintable_literal, TokenKind::kUnprintableLiteral);
BENCHMARK_CAPTURE(BM_Decode, reference_len3, TokenKind::kReference3);
BENCHMARK_CAPTURE(BM_Decode, reference_len18, TokenKind::kReference18);

}  // namespace

BENCHMARK_MAIN();
