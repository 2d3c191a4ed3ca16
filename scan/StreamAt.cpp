#include "scan/StreamAt.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "format/LzssFormat.h"
#include "stream/ByteOrder.h"
#include "tool/DecodeSteps.h"

namespace scan {
namespace {

// Reads a range source forward from an offset through a buffer of its own.
class RangeReader final {
 public:
  RangeReader(IRangeSource& source, std::uint64_t offset, std::uint64_t end)
      : source_(source), next_(offset), end_(end), buffer_(kBufferSize) {}

  // Bytes from the current offset to the end.
  std::uint64_t Remain() const { return end_ - Offset(); }

  // The current offset.
  std::uint64_t Offset() const { return next_ - static_cast<std::uint64_t>(limit_ - at_); }

  // The next byte; the caller has checked that one remains.
  std::uint8_t Read8() {
    if (at_ == limit_) Fill();
    return *at_++;
  }

 private:
  static constexpr std::size_t kBufferSize = std::size_t{64} << 10;

  void Fill() {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, end_ - next_));
    std::size_t got = 0;
    while (got < wanted) {
      const std::size_t read = source_.ReadAt(next_ + got, buffer_.data() + got, wanted - got);
      if (read == 0) break;
      got += read;
    }
    // A source shorter than its end was said to be ends where it ends.
    if (got < wanted) end_ = next_ + got;
    at_ = buffer_.data();
    limit_ = at_ + got;
    next_ += got;
  }

  IRangeSource& source_;
  std::uint64_t next_;
  std::uint64_t end_;
  std::vector<std::uint8_t> buffer_;
  const std::uint8_t* at_ = nullptr;
  const std::uint8_t* limit_ = nullptr;
};

// The token loop, producing with producer (a WindowWriter) until
// the header's length is reached or passed, or the input runs out.
template <typename Producer>
StreamEnd Walk(RangeReader& reader, std::uint64_t offset, std::uint32_t header,
               Producer& producer) {
  StreamEnd result;
  result.header = header;
  const auto produced = [&] { return static_cast<std::uint64_t>(producer.Produced()); };
  const auto finish = [&](Ending ending) {
    result.ending = ending;
    result.inLength = reader.Offset() - offset;
    result.produced = produced();
    return result;
  };
  std::uint8_t flags = 0;
  int tokensRead = lzss::kTokensPerGroup;
  while (produced() < header) {
    if (tokensRead == lzss::kTokensPerGroup) {
      if (reader.Remain() < static_cast<std::uint64_t>(lzss::kMinGroupRemain)) {
        return finish(Ending::kCut);
      }
      flags = reader.Read8();
      tokensRead = 0;
    }
    const bool isLiteral = ((flags >> tokensRead) & 1) != 0;
    ++tokensRead;
    if (isLiteral) {
      if (reader.Remain() < 1) return finish(Ending::kCut);
      producer.Literal(reader.Read8());
    } else {
      if (reader.Remain() < 2) return finish(Ending::kCut);
      const std::uint8_t b1 = reader.Read8();
      const std::uint8_t b2 = reader.Read8();
      producer.Copy(lzss::ReferencePosition(b1, b2), lzss::ReferenceLength(b2));
    }
  }
  return finish(produced() == header ? Ending::kComplete : Ending::kOvershoot);
}

// Hands decoded bytes to a writer in pieces.
class PieceOutput final {
 public:
  explicit PieceOutput(const ByteWriter& write) : write_(write) { piece_.reserve(kPiece); }
  void Write8(std::uint8_t ch) {
    if (!write_) return;
    piece_.push_back(ch);
    if (piece_.size() == kPiece) Flush();
  }
  void Flush() {
    if (!piece_.empty()) write_(piece_.data(), piece_.size());
    piece_.clear();
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{64} << 10;
  const ByteWriter& write_;
  std::vector<std::uint8_t> piece_;
};

}  // namespace

StreamEnd DecodeStreamAt(IRangeSource& source, std::uint64_t offset, std::uint64_t end,
                         const ByteWriter& write) {
  if (end < offset + lzss::kHeaderSize || end < offset) {
    StreamEnd cut;
    cut.inLength = end > offset ? end - offset : 0;
    return cut;
  }
  RangeReader reader(source, offset, end);
  std::uint8_t bytes[lzss::kHeaderSize] = {};
  for (auto& byte : bytes) byte = reader.Read8();
  const auto header = byte_order::LoadLittle<std::uint32_t>(bytes);
  PieceOutput output(write);
  // The window is large for the stack of a thread that scans.
  auto window = std::make_unique<decode_steps::WindowWriter<PieceOutput>>(output);
  const StreamEnd result = Walk(reader, offset, header, *window);
  output.Flush();
  return result;
}

}  // namespace scan
