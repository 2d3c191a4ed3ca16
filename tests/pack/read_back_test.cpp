// The retry pass's input: a pass's stream decoded back through the decoder's loop, in reads of
// any size, including the short last group that only a stream written to be read back ends in,
// and refused when the stream does not hold the bytes its header states.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pack/IMemorySink.h"
#include "pack/IReadBack.h"
#include "pack/Packer.h"
#include "stream/IException.h"
#include "tests/pack/PackTestSupport.h"

namespace {

using packtest::ByteVector;

// A sink holding the given stream.
void Fill(pack::IMemorySink& sink, const ByteVector& stream) {
  sink.Append(stream.data(), stream.size());
}

// Everything a read-back of stream gives, in reads of piece bytes.
ByteVector ReadAll(const ByteVector& stream, std::size_t piece) {
  pack::IMemorySink sink;
  Fill(sink, stream);
  pack::IReadBack back(sink);
  ByteVector out;
  std::vector<std::uint8_t> buffer(piece);
  for (;;) {
    const std::size_t got = back.Read(buffer.data(), buffer.size());
    if (got == 0) break;
    EXPECT_LE(got, piece);
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
  return out;
}

ByteVector Header(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

ByteVector Concat(ByteVector a, const ByteVector& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ReadBackTest, GivesTheBytesAStreamDecodesToInReadsOfAnySize) {
  struct Case {
    const char* name;
    ByteVector stream;
    ByteVector bytes;
  };
  std::vector<Case> cases;
  // Packed files of each shape: long references across many reads, and a cut last group.
  for (const ByteVector& input :
       {packtest::Text(300001, 1), ByteVector(150000, 0), packtest::Random(5000, 2)}) {
    const pack::PackResult packed = pack::Pack(input);
    ASSERT_TRUE(packed.Ok()) << packed.Message();
    cases.push_back({"packed", packed.bytes, input});
  }
  // Ends in a group of three literals, four bytes in all, which the decoder alone would not
  // start.
  cases.push_back({"short last group", Concat(Header(3), {0x07, 'a', 'b', 'c'}), {'a', 'b', 'c'}});
  // A whole group, then one of a literal and a reference to the zeros before the input.
  cases.push_back(
      {"short group after a whole one",
       Concat(Header(12), {0xFF, '1', '2', '3', '4', '5', '6', '7', '8', 0x01, 'x', 0x00, 0xF0}),
       {'1', '2', '3', '4', '5', '6', '7', '8', 'x', 0, 0, 0}});
  cases.push_back({"empty", Header(0), {}});
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(piece));
      EXPECT_TRUE(ReadAll(c.stream, piece) == c.bytes);
    }
  }
}

// A sink holding a stream whose one read from offset failAt on fails, the reads before it
// stopping there, with an error of its own kind.
class FailsOnce final : public pack::IMemorySink {
 public:
  struct ReadFails {};
  explicit FailsOnce(std::uint64_t failAt) : failAt_(failAt) {}
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t length) override {
    if (!failed_ && offset == failAt_) {
      failed_ = true;
      throw ReadFails{};
    }
    if (!failed_ && offset < failAt_) {
      length = static_cast<std::size_t>(std::min<std::uint64_t>(length, failAt_ - offset));
    }
    return IMemorySink::ReadAt(offset, bytes, length);
  }

 private:
  std::uint64_t failAt_;
  bool failed_ = false;
};

// A read of the sink that fails throws the sink's own error, wherever in a group it falls: the
// decoder's steps take what a read inside a group throws for the input's end, so a failure that
// happens once would otherwise cut a group and go unseen.
TEST(ReadBackTest, ASinkThatFailsOnceThrowsItsOwnErrorWhereverInAGroupItFails) {
  // Zeros pack to groups of eight references, 17 bytes each.
  const ByteVector stream = pack::Pack(ByteVector(100000, 0)).bytes;
  for (std::uint64_t failAt = 1000; failAt < 1017; ++failAt) {
    SCOPED_TRACE("a read at " + std::to_string(failAt) + " fails");
    FailsOnce sink(failAt);
    Fill(sink, stream);
    pack::IReadBack back(sink);
    std::vector<std::uint8_t> buffer(65536);
    EXPECT_THROW(while (back.Read(buffer.data(), buffer.size()) != 0){}, FailsOnce::ReadFails);
  }
}

TEST(ReadBackTest, RefusesAStreamThatEndsBeforeItsHeaderLength) {
  const ByteVector whole = pack::Pack(packtest::Text(100000, 3)).bytes;
  const ByteVector streams[] = {
      // No header.
      {0x03, 0x00},
      // A header of 4 bytes and one literal.
      Concat(Header(4), {0x01, 'a'}),
      // A long file cut short by a group.
      ByteVector(whole.begin(), whole.end() - 17),
  };
  for (const ByteVector& stream : streams) {
    SCOPED_TRACE(stream.size());
    EXPECT_THROW(ReadAll(stream, 65536), IException);
  }
}

}  // namespace
