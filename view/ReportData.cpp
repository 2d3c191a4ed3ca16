#include "view/ReportData.h"

#include <cstring>
#include <string>

#include "tool/Decoder.h"
#include "view/IViewTrace.h"

namespace report_data {
namespace {

constexpr std::uint32_t kFnvBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

// The input, read where it lies: a stream over a copy would double the memory a report takes.
class InputView : public IDataStream {
 public:
  explicit InputView(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {
    streamLength = static_cast<std::int64_t>(bytes.size());
  }

  // Exactly length bytes, or EOFException with the offset unmoved, as the file stream does.
  void ReadBuf(void* buf, std::uint32_t length) override {
    if (streamOffset < 0 || streamOffset > streamLength || streamLength - streamOffset < length) {
      throw EOFException(__FILE__, __LINE__, "InputView::ReadBuf: hit eof");
    }
    if (length != 0) std::memcpy(buf, bytes_.data() + streamOffset, length);
    streamOffset += length;
  }

  void WriteBuf(const void* /*buf*/, std::uint32_t /*length*/) override {
    throw EOFException(__FILE__, __LINE__, "InputView::WriteBuf: read only");
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
};

// The decoder's output, counted and hashed as it comes and then dropped: a reference-heavy
// input decodes to nine times its size, which the report never needs whole.
class DigestStream : public IDataStream {
 public:
  explicit DigestStream(Digest& digest) : digest_(digest) {}

  void ReadBuf(void* /*buf*/, std::uint32_t /*length*/) override {
    throw EOFException(__FILE__, __LINE__, "DigestStream::ReadBuf: nothing to read");
  }

  void WriteBuf(const void* buf, std::uint32_t length) override {
    const auto* bytes = static_cast<const std::uint8_t*>(buf);
    std::uint32_t hash = digest_.outputHash;
    for (std::uint32_t k = 0; k < length; ++k) hash = (hash ^ bytes[k]) * kFnvPrime;
    digest_.outputHash = hash;
    digest_.outputSize += length;
    streamOffset += length;
    streamLength = streamOffset;
  }

 private:
  Digest& digest_;
};

// Counts the items the trace hands on and hashes their lines.
class DigestSink : public IViewTrace::Sink {
 public:
  explicit DigestSink(Digest& digest) : digest_(digest) {}

  void Header(std::uint32_t value) override {
    digest_.hasHeader = true;
    digest_.header = value;
  }

  void Item(const TraceItem& item, const std::string& line) override {
    switch (item.kind) {
      case ItemKind::kGroup:
        ++digest_.groups;
        break;
      case ItemKind::kLiteral:
        ++digest_.literals;
        break;
      case ItemKind::kReference:
        ++digest_.references;
        if (item.SourceStart() < 0) ++digest_.zeroReferences;
        break;
      case ItemKind::kCut:
        digest_.cutItem = digest_.items;
        digest_.cutInput = item.inputOffset;
        digest_.cutRead = item.inputLength;
        digest_.cutOutput = item.outputOffset;
        cut_ = true;
        break;
      case ItemKind::kHeader:
        break;
    }
    ++digest_.items;
    hash_.Add(line);
    hash_.Add(kTraceLineEnd);
    digest_.traceBytes += static_cast<std::int64_t>(line.size() + kTraceLineEnd.size());
  }

  bool Cut() const { return cut_; }
  std::uint32_t TraceHash() const { return hash_.Value(); }

 private:
  Digest& digest_;
  TextHash hash_;
  bool cut_ = false;
};

}  // namespace

std::uint32_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t hash = kFnvBasis;
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * kFnvPrime;
  return hash;
}

Digest Summarize(const std::vector<std::uint8_t>& input) {
  Digest digest;
  digest.inputSize = static_cast<std::int64_t>(input.size());
  InputView in(input);
  DigestStream out(digest);
  DigestSink sink(digest);
  IViewTrace trace(sink);
  // Writes to the digest do not fail, so only a short header is an outcome of its own here.
  if (Decode(in, out, trace) == DecodeOutcome::kShortHeader) return digest;
  digest.traceHash = sink.TraceHash();
  const std::int64_t unread = digest.inputSize - in.GetOffset();
  digest.end = EndOfDecode(sink.Cut(), unread);
  if (digest.end == StreamEnd::kTail) digest.tailBytes = unread;
  return digest;
}

}  // namespace report_data
