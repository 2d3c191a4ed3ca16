// The library's in-memory stream: reads of exactly what is there, short transfers that throw with
// the offset unmoved, and writes that append or fill a gap.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stream/IMemoryStream.h"
#include "tests/support/Files.h"

namespace {

using testing_support::ByteVectorOf;

TEST(MemoryStream, ReadsItsBytesThenThrowsWithTheOffsetUnmoved) {
  IMemoryStream stream(ByteVectorOf({0x10, 0x00, 0x00, 0x00, 0xFD, 0x41}));
  EXPECT_EQ(stream.GetRemain(), 6);
  EXPECT_EQ(stream.Read32(), 0x10u);
  EXPECT_EQ(stream.Read8(), 0xFD);
  std::uint8_t pair[2] = {0xAA, 0xAA};
  EXPECT_THROW(stream.ReadBuf(pair, 2), IDataStream::EOFException);
  EXPECT_EQ(stream.GetOffset(), 5);
  EXPECT_EQ(pair[0], 0xAA);
  EXPECT_EQ(stream.Read8(), 0x41);
  EXPECT_THROW(stream.Read8(), IDataStream::EOFException);
  EXPECT_EQ(stream.GetOffset(), 6);
  // Offsets an unchecked Skip sent outside the bytes read nothing, either way.
  stream.Skip(-100);
  EXPECT_THROW(stream.Read8(), IDataStream::EOFException);
  stream.SetOffset(7);
  EXPECT_THROW(stream.Read8(), IDataStream::EOFException);
}

TEST(MemoryStream, WritesAppendAndFillGapsWithZeros) {
  IMemoryStream stream;
  stream.Write8('a');
  stream.Write16(0x6362);
  EXPECT_EQ(stream.Bytes(), ByteVectorOf({'a', 'b', 'c'}));
  EXPECT_EQ(stream.GetOffset(), 3);
  EXPECT_EQ(stream.GetRemain(), 0);
  stream.SetOffset(1);
  stream.Write8('B');
  stream.SetOffset(5);
  stream.Write8('f');
  EXPECT_EQ(stream.Bytes(), ByteVectorOf({'a', 'B', 'c', 0, 0, 'f'}));
  stream.SetOffset(-1);
  EXPECT_THROW(stream.Write8('x'), IDataStream::EOFException);
  EXPECT_EQ(stream.GetOffset(), -1);
  EXPECT_EQ(stream.Bytes().size(), 6u);
}

}  // namespace
