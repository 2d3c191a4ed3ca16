// Offsets and sizes past 4 GiB through the file stream, so that no 32-bit host cuts them short.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "stream/IFileStream.h"
#include "tests/support/Files.h"

namespace {

// Past both 2^31 and 2^32, so neither a signed nor an unsigned 32-bit offset can reach it.
constexpr std::int64_t kFar = (std::int64_t{1} << 32) + 8;

TEST(LargeFile, WritesReadsAndSizesPastFourGiB) {
  testing_support::TempDir dir;
  const std::string path = (dir / "large.bin").string();
  {
    IFileStream out;
    ASSERT_TRUE(out.Create(path.c_str()));
    out.SetOffset(kFar);
    out.WriteBuf("marker", 6);
    EXPECT_EQ(out.GetOffset(), kFar + 6);
  }
  EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(kFar + 6));

  IFileStream in;
  ASSERT_TRUE(in.Open(path.c_str()));
  EXPECT_EQ(in.GetRemain(), kFar + 6);
  in.SetOffset(kFar - 1);
  char bytes[7] = {};
  in.ReadBuf(bytes, 7);
  EXPECT_EQ(std::string(bytes, 7), std::string("\0marker", 7));
  EXPECT_EQ(in.GetRemain(), 0);
  EXPECT_THROW(in.Read8(), IDataStream::EOFException);
}

}  // namespace
