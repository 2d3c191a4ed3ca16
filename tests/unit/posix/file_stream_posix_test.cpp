// IFileStream cases that need POSIX file-system features: symbolic links, which Windows grants
// only with a privilege, and the always-full device.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "stream/IFileStream.h"
#include "tests/support/Files.h"

namespace {

namespace fs = std::filesystem;

TEST(FileStreamPosix, HeldFileCannotBeCreatedThroughASymlink) {
  const testing_support::TempDir dir;
  testing_support::WriteFileBytes(dir / "held.bin", "keep");
  fs::create_symlink(dir / "held.bin", dir / "link.bin");
  const std::string held = (dir / "held.bin").string();
  const std::string link = (dir / "link.bin").string();
  {
    IFileStream holder;
    ASSERT_TRUE(holder.Open(held.c_str()));
    IFileStream writer;
    EXPECT_FALSE(writer.Create(link.c_str()));
    IFileStream reader;
    ASSERT_TRUE(reader.Open(link.c_str()));
    EXPECT_EQ(reader.Read8(), 'k');
  }
  EXPECT_EQ(testing_support::ReadFileBytes(dir / "held.bin"), "keep");
}

TEST(FileStreamPosix, WriteToAFullDeviceThrows) {
  std::error_code error;
  if (!fs::is_character_file("/dev/full", error)) GTEST_SKIP() << "no /dev/full on this host";
  IFileStream stream;
  ASSERT_TRUE(stream.Create("/dev/full"));
  try {
    stream.Write8(0x41);
    ADD_FAILURE() << "no exception";
  } catch (const IDataStream::EOFException& e) {
    EXPECT_STREQ(e.description, "IFileStream::WriteBuf: write error");
  }
  EXPECT_EQ(stream.GetOffset(), 0);
}

}  // namespace
