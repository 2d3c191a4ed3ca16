// The typed operations of IDataStream over the in-memory test stream: both byte orders, the float
// paths, text, and which virtual operations each operation goes through.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "stream/IDataStream.h"
#include "tests/support/Files.h"
#include "tests/support/MemoryStream.h"

namespace {

using testing_support::Bytes;
using testing_support::MemoryStream;

// The float with these 32 bits.
float FloatOf(std::uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The 32 bits of value.
std::uint32_t BitsOf(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The values every case reads and writes; no two of their bytes are equal, so any misplaced byte
// shows.
constexpr std::uint16_t k16 = 0x0102;
constexpr std::uint32_t k32 = 0x01020304;
constexpr std::uint64_t k64 = 0x0102030405060708;
constexpr std::uint32_t kFloatBits = 0x40490FDB;  // pi

// How each value is laid out in the stream for one setting of swapBytes.
struct ByteOrderCase {
  const char* name;
  bool swap;
  std::string bytes16;
  std::string bytes32;
  std::string bytes64;
  std::string bytesFloat;
};

// Names the case in test output.
void PrintTo(const ByteOrderCase& c, std::ostream* os) { *os << c.name; }

// Each typed read and write under one byte order.
class ByteOrder : public ::testing::TestWithParam<ByteOrderCase> {};

TEST_P(ByteOrder, ReadsAssembleTheValue) {
  const ByteOrderCase& c = GetParam();
  MemoryStream in16(c.bytes16);
  MemoryStream in32(c.bytes32);
  MemoryStream in64(c.bytes64);
  MemoryStream inFloat(c.bytesFloat);
  for (MemoryStream* in : {&in16, &in32, &in64, &inFloat}) in->SetSwapBytes(c.swap);

  EXPECT_EQ(in16.Read16(), k16);
  EXPECT_EQ(in32.Read32(), k32);
  EXPECT_EQ(in64.Read64(), k64);
  EXPECT_EQ(BitsOf(inFloat.ReadFloat()), kFloatBits);
  EXPECT_EQ(in16.GetOffset(), 2);
  EXPECT_EQ(in32.GetOffset(), 4);
  EXPECT_EQ(in64.GetOffset(), 8);
  EXPECT_EQ(inFloat.GetOffset(), 4);
}

TEST_P(ByteOrder, WritesSpreadTheValue) {
  const ByteOrderCase& c = GetParam();
  MemoryStream out16;
  MemoryStream out32;
  MemoryStream out64;
  MemoryStream outFloat;
  for (MemoryStream* out : {&out16, &out32, &out64, &outFloat}) out->SetSwapBytes(c.swap);

  out16.Write16(k16);
  out32.Write32(k32);
  out64.Write64(k64);
  outFloat.WriteFloat(FloatOf(kFloatBits));
  EXPECT_EQ(out16.Bytes(), c.bytes16);
  EXPECT_EQ(out32.Bytes(), c.bytes32);
  EXPECT_EQ(out64.Bytes(), c.bytes64);
  EXPECT_EQ(outFloat.Bytes(), c.bytesFloat);
  EXPECT_EQ(outFloat.GetOffset(), 4);
}

TEST_P(ByteOrder, SingleBytesAndTextAreNeverReversed) {
  MemoryStream stream(Bytes({0x81, 0x82}));
  stream.SetSwapBytes(GetParam().swap);
  EXPECT_EQ(stream.Read8(), 0x81);
  stream.Write8(0x7F);
  stream.WriteString("ab");
  EXPECT_EQ(stream.Bytes(), Bytes({0x81, 0x7F, 'a', 'b', 0x00}));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ByteOrder,
    ::testing::Values(ByteOrderCase{"LittleEndian", false, Bytes({0x02, 0x01}),
                                    Bytes({0x04, 0x03, 0x02, 0x01}),
                                    Bytes({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}),
                                    Bytes({0xDB, 0x0F, 0x49, 0x40})},
                      ByteOrderCase{"Swapped", true, Bytes({0x01, 0x02}),
                                    Bytes({0x01, 0x02, 0x03, 0x04}),
                                    Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}),
                                    Bytes({0x40, 0x49, 0x0F, 0xDB})}),
    [](const ::testing::TestParamInfo<ByteOrderCase>& p) { return p.param.name; });

TEST(WriteString, WritesTheTextAndItsNul) {
  MemoryStream stream;
  stream.WriteString("ab");
  EXPECT_EQ(stream.GetOffset(), 3);
  stream.WriteString("");
  EXPECT_EQ(stream.GetOffset(), 4);
  EXPECT_EQ(stream.Bytes(), Bytes({'a', 'b', 0x00, 0x00}));
}

// A stream whose 32-bit operations are replaced: ReadFloat must take its bits from Read32, while
// WriteFloat must not hand its bits to Write32.
class Replaced32Stream final : public MemoryStream {
 public:
  std::uint32_t Read32() override {
    ++read32Calls;
    return 0x3F800000;  // 1.0f
  }
  void Write32(std::uint32_t /*value*/) override { ++write32Calls; }

  int read32Calls = 0;
  int write32Calls = 0;
};

TEST(FloatPaths, ReadFloatGoesThroughRead32) {
  Replaced32Stream stream;  // empty: only the override can supply the bits
  EXPECT_EQ(stream.ReadFloat(), 1.0f);
  EXPECT_EQ(stream.read32Calls, 1);
}

TEST(FloatPaths, WriteFloatBypassesWrite32) {
  Replaced32Stream stream;
  stream.WriteFloat(2.0f);
  EXPECT_EQ(stream.write32Calls, 0);
  EXPECT_EQ(stream.Bytes(), Bytes({0x00, 0x00, 0x00, 0x40}));
}

// Counts every call of the operations the look-ahead and line reading are built on, and records
// each offset SetOffset is given, before doing what the in-memory stream does.
class CountingStream final : public MemoryStream {
 public:
  using MemoryStream::MemoryStream;

  std::map<std::string, int> calls;
  std::vector<std::int64_t> offsetsSet;

  std::uint8_t Read8() override {
    ++calls["Read8"];
    return MemoryStream::Read8();
  }
  std::uint16_t Read16() override {
    ++calls["Read16"];
    return MemoryStream::Read16();
  }
  std::uint32_t Read32() override {
    ++calls["Read32"];
    return MemoryStream::Read32();
  }
  std::uint64_t Read64() override {
    ++calls["Read64"];
    return MemoryStream::Read64();
  }
  float ReadFloat() override {
    ++calls["ReadFloat"];
    return MemoryStream::ReadFloat();
  }
  void ReadBuf(void* buf, std::uint32_t length) override {
    ++calls["ReadBuf"];
    MemoryStream::ReadBuf(buf, length);
  }
  std::uint8_t Peek8() override {
    ++calls["Peek8"];
    return MemoryStream::Peek8();
  }
  void Skip(std::int64_t delta) override {
    ++calls["Skip"];
    MemoryStream::Skip(delta);
  }
  void SetOffset(std::int64_t offset) override {
    ++calls["SetOffset"];
    offsetsSet.push_back(offset);
    MemoryStream::SetOffset(offset);
  }
};

// One operation built on others, and the calls it must make to them.
struct RoutingCase {
  const char* name;
  void (*operation)(IDataStream& stream);
  std::map<std::string, int> calls;
  std::vector<std::int64_t> offsetsSet;
};

// Names the case in test output.
void PrintTo(const RoutingCase& c, std::ostream* os) { *os << c.name; }

// Runs an operation from offset 1 of a counting stream.
class Routing : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(Routing, GoesThroughTheVirtualOperations) {
  const RoutingCase& c = GetParam();
  CountingStream stream("-ab\r\ncdefghij");
  stream.MemoryStream::SetOffset(1);  // uncounted
  c.operation(stream);
  EXPECT_EQ(stream.calls, c.calls);
  EXPECT_EQ(stream.offsetsSet, c.offsetsSet);
}

INSTANTIATE_TEST_SUITE_P(
    LookAhead, Routing,
    ::testing::Values(
        RoutingCase{"Peek8",
                    [](IDataStream& s) { EXPECT_EQ(s.Peek8(), 'a'); },
                    {{"Peek8", 1}, {"Read8", 1}, {"ReadBuf", 1}, {"SetOffset", 1}},
                    {1}},
        RoutingCase{"Peek16",
                    [](IDataStream& s) { EXPECT_EQ(s.Peek16(), 0x6261); },
                    {{"Read16", 1}, {"ReadBuf", 1}, {"SetOffset", 1}},
                    {1}},
        RoutingCase{"Peek32",
                    [](IDataStream& s) { EXPECT_EQ(s.Peek32(), 0x0A0D6261u); },
                    {{"Read32", 1}, {"ReadBuf", 1}, {"SetOffset", 1}},
                    {1}},
        RoutingCase{"Peek64",
                    [](IDataStream& s) { EXPECT_EQ(s.Peek64(), 0x666564630A0D6261u); },
                    {{"Read64", 1}, {"ReadBuf", 1}, {"SetOffset", 1}},
                    {1}},
        RoutingCase{"PeekFloat",
                    [](IDataStream& s) { EXPECT_EQ(BitsOf(s.PeekFloat()), 0x0A0D6261u); },
                    {{"ReadFloat", 1}, {"Read32", 1}, {"ReadBuf", 1}, {"SetOffset", 1}},
                    {1}},
        RoutingCase{"PeekBuf",
                    [](IDataStream& s) {
                      char buf[2] = {};
                      s.PeekBuf(buf, 2);
                      EXPECT_EQ(std::string(buf, 2), "ab");
                    },
                    {{"ReadBuf", 1}, {"SetOffset", 1}},
                    {1}},
        // The restore runs while the exception passes.
        RoutingCase{"FailingPeek64",
                    [](IDataStream& s) {
                      s.Skip(6);
                      EXPECT_THROW(s.Peek64(), IDataStream::EOFException);
                    },
                    {{"Skip", 1}, {"Read64", 1}, {"ReadBuf", 1}, {"SetOffset", 2}},
                    {7, 7}},
        RoutingCase{
            "Skip", [](IDataStream& s) { s.Skip(-3); }, {{"Skip", 1}, {"SetOffset", 1}}, {-2}},
        // "ab", then CR: a peek at the LF (a Read8 and a restore) and a Skip over it.
        RoutingCase{"ReadString",
                    [](IDataStream& s) {
                      char buf[8];
                      EXPECT_EQ(s.ReadString(buf, sizeof buf, 0, 0), 2u);
                      EXPECT_STREQ(buf, "ab");
                    },
                    {{"Read8", 4}, {"ReadBuf", 4}, {"Peek8", 1}, {"Skip", 1}, {"SetOffset", 2}},
                    {4, 5}}),
    [](const ::testing::TestParamInfo<RoutingCase>& p) { return p.param.name; });

}  // namespace
