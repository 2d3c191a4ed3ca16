// Peeks, Skip and ReadString, each run on the in-memory test stream and on a real file, where
// every restore of the offset must also move the system file position back.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>

#include "stream/IDataStream.h"
#include "stream/IFileStream.h"
#include "tests/support/Files.h"
#include "tests/support/MemoryStream.h"

namespace {

using testing_support::Bytes;
using testing_support::MemoryStream;
using testing_support::TempDir;

// A way to get a stream that reads given bytes from offset 0.
struct StreamKind {
  const char* name;
  std::unique_ptr<IDataStream> (*make)(const std::string& data, const TempDir& dir);
};

const StreamKind kMemory{"Memory", [](const std::string& data, const TempDir&) {
                           return std::unique_ptr<IDataStream>(new MemoryStream(data));
                         }};

const StreamKind kFile{"File", [](const std::string& data, const TempDir& dir) {
                         testing_support::WriteFileBytes(dir / "data.bin", data);
                         auto stream = std::make_unique<IFileStream>();
                         if (!stream->Open((dir / "data.bin").string().c_str())) {
                           throw std::runtime_error("cannot open the data file");
                         }
                         return std::unique_ptr<IDataStream>(std::move(stream));
                       }};

// What a following Read8 must see at offset: the byte there, or the end of the data.
void ExpectNextRead(IDataStream& stream, const std::string& data, std::int64_t offset) {
  ASSERT_EQ(stream.GetOffset(), offset);
  if (offset < static_cast<std::int64_t>(data.size())) {
    EXPECT_EQ(stream.Read8(), static_cast<std::uint8_t>(data[static_cast<std::size_t>(offset)]));
  } else {
    EXPECT_THROW(stream.Read8(), IDataStream::EOFException);
  }
}

// ReadString: a line or field, the bytes it leaves in the buffer and where it leaves the stream.
struct ReadStringCase {
  const char* name;
  std::string data;
  std::uint32_t bufSize;
  char term1;
  char term2;
  std::string stored;        // the buffer starts with these bytes; the byte after is untouched
  int result;                // the count returned, or -1 when EOFException escapes
  std::int64_t offsetAfter;  // where the stream is left, and the next Read8 starts
};

// The result of a ReadStringCase that lets EOFException out.
constexpr int kThrows = -1;

// Names the kind or case in test output.
void PrintTo(const StreamKind& kind, std::ostream* os) { *os << kind.name; }
void PrintTo(const ReadStringCase& c, std::ostream* os) { *os << c.name; }

// One ReadString on one kind of stream.
class ReadString : public ::testing::TestWithParam<std::tuple<StreamKind, ReadStringCase>> {
 protected:
  TempDir dir_;
};

TEST_P(ReadString, StoresStopsAndLeavesTheStream) {
  const StreamKind& kind = std::get<0>(GetParam());
  const ReadStringCase& c = std::get<1>(GetParam());
  const auto stream = kind.make(c.data, dir_);

  char buf[32];
  std::memset(buf, '#', sizeof buf);  // shows every byte ReadString stores, and where it stops
  if (c.result == kThrows) {
    EXPECT_THROW(stream->ReadString(buf, c.bufSize, c.term1, c.term2), IDataStream::EOFException);
  } else {
    EXPECT_EQ(stream->ReadString(buf, c.bufSize, c.term1, c.term2),
              static_cast<std::uint32_t>(c.result));
  }
  EXPECT_EQ(std::string(buf, c.stored.size()), c.stored);
  EXPECT_EQ(buf[c.stored.size()], '#');
  ExpectNextRead(*stream, c.data, c.offsetAfter);
}

// One NUL byte.
const std::string kNul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadString,
    ::testing::Combine(
        ::testing::Values(kMemory, kFile),
        ::testing::Values(
            ReadStringCase{"CrLf", "abc\r\nd", 16, 0, 0, "abc" + kNul, 3, 5},
            // The CR is consumed; the byte after it was only peeked.
            ReadStringCase{"CrAlone", "abc\rd", 16, 0, 0, "abc" + kNul, 3, 4},
            ReadStringCase{"EmptyLine", "\r\nx", 16, 0, 0, kNul, 0, 2},
            ReadStringCase{"Lf", "a\nb", 16, 0, 0, "a" + kNul, 1, 2},
            ReadStringCase{"Nul", Bytes({'a', 0x00, 'b'}), 16, 0, 0, "a" + kNul, 1, 2},
            // The buffer fills first: the next byte is left unread.
            ReadStringCase{"BufferFull", "abcdef\n", 4, 0, 0, "abc" + kNul, 3, 3},
            ReadStringCase{"BufferFullAtTheEnd", "abc", 4, 0, 0, "abc" + kNul, 3, 3},
            ReadStringCase{"Term1", "k=v", 16, '=', 0, "k" + kNul, 1, 2},
            ReadStringCase{"Term2", "k:v", 16, 0, ':', "k" + kNul, 1, 2},
            ReadStringCase{"BufferFullBeforeTerm", "k=v", 2, '=', 0, "k" + kNul, 1, 1},
            // A CR always gets the CR LF treatment, even as a terminator.
            ReadStringCase{"CrAsTerm", "a\r\nb", 16, '\r', 0, "a" + kNul, 1, 3},
            ReadStringCase{"BufSizeOne", "ab\n", 1, 0, 0, kNul, 0, 0},
            // Terminators are unsigned byte values.
            ReadStringCase{"HighTerm1", Bytes({0x7F, 0xFF, 'b'}), 16, static_cast<char>(0xFF), 0,
                           Bytes({0x7F, 0x00}), 1, 2},
            ReadStringCase{"HighTerm2", Bytes({0xFE, 0x80, 'b'}), 16, 0, static_cast<char>(0x80),
                           Bytes({0xFE, 0x00}), 1, 2},
            // The data ends before a terminator: what was stored stays, without a NUL.
            ReadStringCase{"EndsBeforeTerminator", "ab", 16, 0, 0, "ab", kThrows, 2},
            // The peek after a final CR fails; the offset is just past the CR.
            ReadStringCase{"CrIsLast", "a\r", 16, 0, 0, "a", kThrows, 2})),
    [](const ::testing::TestParamInfo<std::tuple<StreamKind, ReadStringCase>>& p) {
      return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name;
    });

// One peek, the value it must return at offset 1 of kPeekData, and how many bytes it takes.
struct PeekCase {
  const char* name;
  std::uint64_t (*peek)(IDataStream& stream);  // the peeked bytes as an integer
  std::uint64_t expected;
  int size;
};

// Names the case in test output.
void PrintTo(const PeekCase& c, std::ostream* os) { *os << c.name; }

// Ten distinct bytes for the peeks.
const std::string kPeekData = Bytes({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19});

// One peek on one kind of stream.
class Peek : public ::testing::TestWithParam<std::tuple<StreamKind, PeekCase>> {
 protected:
  TempDir dir_;
};

TEST_P(Peek, ReturnsTheReadAndKeepsTheOffset) {
  const StreamKind& kind = std::get<0>(GetParam());
  const PeekCase& c = std::get<1>(GetParam());
  const auto stream = kind.make(kPeekData, dir_);
  ASSERT_EQ(stream->Read8(), 0x10);

  EXPECT_EQ(c.peek(*stream), c.expected);
  ExpectNextRead(*stream, kPeekData, 1);
}

TEST_P(Peek, FailsWithTheOffsetRestored) {
  const StreamKind& kind = std::get<0>(GetParam());
  const PeekCase& c = std::get<1>(GetParam());
  const auto stream = kind.make(kPeekData, dir_);
  // One byte short; a file has already delivered the rest when the peek fails.
  const auto at = static_cast<std::int64_t>(kPeekData.size()) - c.size + 1;
  stream->SetOffset(at);

  EXPECT_THROW(c.peek(*stream), IDataStream::EOFException);
  ExpectNextRead(*stream, kPeekData, at);
}

// The 32 bits of value.
std::uint64_t FloatBits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Peek,
    ::testing::
        Combine(::testing::Values(kMemory, kFile),
                ::testing::Values(
                    PeekCase{"Peek8", [](IDataStream& s) -> std::uint64_t { return s.Peek8(); },
                             0x11, 1},
                    PeekCase{"Peek16", [](IDataStream& s) -> std::uint64_t { return s.Peek16(); },
                             0x1211, 2},
                    PeekCase{"Peek32", [](IDataStream& s) -> std::uint64_t { return s.Peek32(); },
                             0x14131211, 4},
                    PeekCase{"Peek64", [](IDataStream& s) -> std::uint64_t { return s.Peek64(); },
                             0x1817161514131211, 8},
                    PeekCase{"PeekFloat", [](IDataStream& s) { return FloatBits(s.PeekFloat()); },
                             0x14131211, 4},
                    PeekCase{
                        "PeekBuf",
                        [](IDataStream& s) -> std::uint64_t {
                          std::uint8_t buf[3] = {};
                          s.PeekBuf(buf, 3);
                          return std::uint64_t{buf[0]} << 16 | std::uint64_t{buf[1]} << 8 | buf[2];
                        },
                        0x111213, 3})),
    [](const ::testing::TestParamInfo<std::tuple<StreamKind, PeekCase>>& p) {
      return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name;
    });

// Skips on one kind of stream.
class Skip : public ::testing::TestWithParam<StreamKind> {
 protected:
  TempDir dir_;
};

TEST_P(Skip, BackOneRereadsTheByte) {
  const auto stream = GetParam().make("xyz", dir_);
  ASSERT_EQ(stream->Read8(), 'x');
  ASSERT_EQ(stream->Read8(), 'y');
  stream->Skip(-1);
  EXPECT_EQ(stream->Read8(), 'y');
  stream->Skip(-2);
  EXPECT_EQ(stream->Read8(), 'x');
  stream->Skip(1);
  EXPECT_EQ(stream->Read8(), 'z');
}

INSTANTIATE_TEST_SUITE_P(Streams, Skip, ::testing::Values(kMemory, kFile),
                         [](const ::testing::TestParamInfo<StreamKind>& p) {
                           return std::string(p.param.name);
                         });

TEST(SkipDelta, IsAPlainSixtyFourBitAddition) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  MemoryStream stream("ab");
  stream.Read8();
  stream.Skip(kMax - 1);
  EXPECT_EQ(stream.GetOffset(), kMax);
  stream.Skip(-kMax);
  EXPECT_EQ(stream.GetOffset(), 0);
  stream.Skip(std::int64_t{1} << 40);
  EXPECT_EQ(stream.GetOffset(), std::int64_t{1} << 40);
  EXPECT_EQ(stream.GetRemain(), 2 - (std::int64_t{1} << 40));
  stream.Skip(-(std::int64_t{3} << 40));
  EXPECT_EQ(stream.GetOffset(), -(std::int64_t{2} << 40));
}

}  // namespace
