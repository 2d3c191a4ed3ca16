// IFileStream cases that need POSIX file-system features: the always-full device.

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "stream/IFileStream.h"

namespace {

namespace fs = std::filesystem;

TEST(FileStreamPosix, WriteToAFullDeviceThrows) {
  std::error_code error;
  // With an error code, a missing device gives false instead of throwing, so the test is skipped.
  if (!fs::is_character_file("/dev/full", error)) GTEST_SKIP() << "no /dev/full on this host";
  IFileStream stream;
  ASSERT_TRUE(stream.Create("/dev/full"));
  try {
    // The single byte must fail within this call, not later at close.
    stream.Write8(0x41);
    ADD_FAILURE() << "no exception";
  } catch (const IDataStream::EOFException& e) {
    EXPECT_STREQ(e.description, "IFileStream::WriteBuf: write error");
  }
  // The byte that failed is not counted.
  EXPECT_EQ(stream.GetOffset(), 0);
}

}  // namespace
