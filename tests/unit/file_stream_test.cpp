// IFileStream over real temporary files: opening and creating, sharing (each rule alone, and on
// the POSIX layer without its cross-process locks too), positions, short transfers and the
// exceptions they raise, and offsets past 4 GiB; CreateFileA itself on directories.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>
#include <tuple>

#include "log/Log.h"
#include "platform/FileApi.h"
#include "stream/IException.h"
#include "stream/IFileStream.h"
#include "tests/support/Files.h"
#include "tests/support/LogTail.h"

#ifndef _WIN32
#include "platform/posix/FileApiPosix.h"
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Streams over files in a fresh temporary directory.
class FileStream : public ::testing::Test {
 protected:
  fs::path At(const std::string& name) const { return dir_ / name; }
  // The path as the stream takes it.
  static std::string Arg(const fs::path& path) { return path.string(); }
  // A file of that name holding bytes, as the stream takes its path.
  std::string Put(const std::string& name, const std::string& bytes) const {
    WriteFileBytes(At(name), bytes);
    return Arg(At(name));
  }

  TempDir dir_;
};

TEST_F(FileStream, OpenTakesTheSizeAndStartsAtZero) {
  for (const std::size_t size : {0u, 1u, 5000u}) {
    SCOPED_TRACE(size);
    std::string content(size, 'c');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7);
    const std::string path = Put("data.bin", content);

    IFileStream stream;
    ASSERT_TRUE(stream.Open(path.c_str()));
    EXPECT_EQ(stream.GetRemain(), static_cast<std::int64_t>(size));
    EXPECT_EQ(stream.GetOffset(), 0);
    std::string read(size, '\0');
    stream.ReadBuf(read.data(), static_cast<std::uint32_t>(size));
    EXPECT_EQ(read, content);
    EXPECT_EQ(stream.GetRemain(), 0);
  }
}

TEST_F(FileStream, CreateStartsEmpty) {
  const std::string existing = Put("old.bin", "old content");
  const std::string fresh = Arg(At("new.bin"));
  {
    IFileStream stream;
    ASSERT_TRUE(stream.Create(existing.c_str()));
    EXPECT_EQ(stream.GetOffset(), 0);
    EXPECT_EQ(stream.GetRemain(), 0);
    IFileStream other;
    ASSERT_TRUE(other.Create(fresh.c_str()));
  }
  EXPECT_EQ(ReadFileBytes(existing), "");
  EXPECT_EQ(ReadFileBytes(fresh), "");
}

// Writes move the offset but never the length, so the remainder goes negative.
TEST_F(FileStream, WritesMoveTheOffsetOnly) {
  const std::string path = Arg(At("out.bin"));
  {
    IFileStream stream;
    ASSERT_TRUE(stream.Create(path.c_str()));
    stream.Write8(0x01);
    stream.Write32(0x05040302);
    EXPECT_EQ(stream.GetOffset(), 5);
    EXPECT_EQ(stream.GetRemain(), -5);
    stream.SetOffset(1);
    stream.Write8(0xAA);
    EXPECT_EQ(stream.GetOffset(), 2);
    EXPECT_EQ(stream.GetRemain(), -2);
  }
  EXPECT_EQ(ReadFileBytes(path), Bytes({0x01, 0xAA, 0x03, 0x04, 0x05}));
}

// A failed Open or Create first lets go of the file held before, and keeps length and offset.
struct RefusedCase {
  const char* name;
  bool (*attempt)(IFileStream& stream, const fs::path& dir);
};

// Names the case in test output.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// One refused Open or Create on a stream that holds a file.
class Refused : public FileStream, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, KeepsLengthAndOffsetAndHoldsNothing) {
  const std::string held = Put("held.bin", "0123456789");
  fs::create_directory(At("dir"));
  IFileStream stream;
  ASSERT_TRUE(stream.Open(held.c_str()));
  ASSERT_EQ(stream.Read32(), 0x33323130u);

  EXPECT_FALSE(GetParam().attempt(stream, dir_.path()));
  EXPECT_EQ(stream.GetOffset(), 4);
  EXPECT_EQ(stream.GetRemain(), 6);
  EXPECT_THROW(stream.Read8(), IDataStream::EOFException);
  IFileStream other;
  EXPECT_TRUE(other.Create(held.c_str()));
}

INSTANTIATE_TEST_SUITE_P(
    Attempts, Refused,
    ::testing::Values(RefusedCase{"OpenMissing",
                                  [](IFileStream& s, const fs::path& dir) {
                                    return s.Open((dir / "missing.bin").string().c_str());
                                  }},
                      RefusedCase{"OpenDirectory",
                                  [](IFileStream& s, const fs::path& dir) {
                                    return s.Open((dir / "dir").string().c_str());
                                  }},
                      RefusedCase{"CreateInMissingDirectory",
                                  [](IFileStream& s, const fs::path& dir) {
                                    return s.Create((dir / "nowhere" / "x.bin").string().c_str());
                                  }},
                      RefusedCase{"CreateOverDirectory",
                                  [](IFileStream& s, const fs::path& dir) {
                                    return s.Create((dir / "dir").string().c_str());
                                  }}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return p.param.name; });

// How the sharing rules are tried: with every check the host makes, and on the POSIX layer once
// more with its cross-process locks off, as on a file system without locks, so that the
// in-process rules decide alone.
enum class Checks { kAll, kInProcessOnly };

const Checks kChecks[] = {
    Checks::kAll,
#ifndef _WIN32
    Checks::kInProcessOnly,
#endif
};

const char* NameOf(Checks checks) { return checks == Checks::kAll ? "" : "_InProcessOnly"; }

// Names the way of checking in test output.
void PrintTo(Checks checks, std::ostream* os) {
  *os << (checks == Checks::kAll ? "all checks" : "in-process checks only");
}

// Names a case and its way of checking in test output: the case's name, then NameOf's suffix.
struct CaseName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& p) const {
    return std::string(std::get<0>(p.param).name) + NameOf(std::get<1>(p.param));
  }
};

// Switches the cross-process locks off while it lives, for Checks::kInProcessOnly.
class ChecksScope final {
 public:
  explicit ChecksScope(Checks checks) : off_(checks == Checks::kInProcessOnly) { SetLocks(!off_); }
  ~ChecksScope() { SetLocks(true); }
  ChecksScope(const ChecksScope&) = delete;
  ChecksScope& operator=(const ChecksScope&) = delete;

 private:
  static void SetLocks(bool on) {
#ifndef _WIN32
    platform::UseCrossProcessLocks(on);
#else
    (void)on;
#endif
  }
  bool off_;
};

// A second stream's Open or Create of a file one stream holds: only reading is shared.
struct SharingCase {
  const char* name;
  bool holderCreates;
  bool secondCreates;
  bool allowed;
};

// Names the case in test output.
void PrintTo(const SharingCase& c, std::ostream* os) { *os << c.name; }

using SharingParam = std::tuple<SharingCase, Checks>;

// Two streams on one file.
class Sharing : public FileStream, public ::testing::WithParamInterface<SharingParam> {};

TEST_P(Sharing, OnlyReadingIsShared) {
  const SharingCase& c = std::get<0>(GetParam());
  const ChecksScope checks(std::get<1>(GetParam()));
  const std::string path = Put("shared.bin", "keep");
  {
    IFileStream holder;
    ASSERT_TRUE(c.holderCreates ? holder.Create(path.c_str()) : holder.Open(path.c_str()));
    IFileStream second;
    EXPECT_EQ(c.secondCreates ? second.Create(path.c_str()) : second.Open(path.c_str()), c.allowed);
    if (c.allowed) {
      EXPECT_EQ(second.Read8(), 'k');
      EXPECT_EQ(holder.Read8(), 'k');  // each stream has its own position
    }
  }
  EXPECT_EQ(ReadFileBytes(path), c.holderCreates ? "" : "keep");
}

INSTANTIATE_TEST_SUITE_P(
    Holders, Sharing,
    ::testing::Combine(::testing::Values(SharingCase{"OpenThenOpen", false, false, true},
                                         SharingCase{"OpenThenCreate", false, true, false},
                                         SharingCase{"CreateThenOpen", true, false, false},
                                         SharingCase{"CreateThenCreate", true, true, false}),
                       ::testing::ValuesIn(kChecks)),
    CaseName());

// Create shares nothing, not even reading: a reader that shares reading and writing, as no stream
// of the project opens, is the one open that tells it from a Create that shares reads.
TEST_F(FileStream, CreateRefusesEvenAReaderThatSharesAll) {
  const std::string path = Put("held.bin", "keep");
  for (const Checks mode : kChecks) {
    SCOPED_TRACE(NameOf(mode));
    const ChecksScope checks(mode);
    IFileStream holder;
    ASSERT_TRUE(holder.Create(path.c_str()));
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  }
}

// Two opens of one file straight through CreateFileA, each chosen so that one rule alone decides:
// the later open is refused when it asks for an access the holder does not share, or the holder
// has one that it does not share.
struct OpenPairCase {
  const char* name;
  DWORD heldAccess;
  DWORD heldShare;
  DWORD laterAccess;
  DWORD laterShare;
  bool allowed;
};

// Names the case in test output.
void PrintTo(const OpenPairCase& c, std::ostream* os) { *os << c.name; }

using OpenPairParam = std::tuple<OpenPairCase, Checks>;

// Two handles on one file.
class OpenPair : public FileStream, public ::testing::WithParamInterface<OpenPairParam> {};

TEST_P(OpenPair, RefusedExactlyWhenAnAccessIsNotShared) {
  const OpenPairCase& c = std::get<0>(GetParam());
  const ChecksScope checks(std::get<1>(GetParam()));
  const std::string path = Put("shared.bin", "keep");
  const auto open = [&path](DWORD access, DWORD share) {
    return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  };
  HANDLE held = open(c.heldAccess, c.heldShare);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  HANDLE later = open(c.laterAccess, c.laterShare);
  EXPECT_EQ(later != INVALID_HANDLE_VALUE, c.allowed);
  if (later != INVALID_HANDLE_VALUE && (c.laterAccess & GENERIC_READ) != 0) {
    char byte = 0;
    DWORD done = 0;
    EXPECT_TRUE(ReadFile(later, &byte, 1, &done, nullptr));
    EXPECT_EQ(byte, 'k');
  }
  if (later != INVALID_HANDLE_VALUE) CloseHandle(later);
  CloseHandle(held);
  EXPECT_EQ(ReadFileBytes(path), "keep");
}

constexpr DWORD kRead = GENERIC_READ;
constexpr DWORD kWrite = GENERIC_WRITE;
constexpr DWORD kShareRead = FILE_SHARE_READ;
constexpr DWORD kShareWrite = FILE_SHARE_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

const OpenPairCase kOpenPairs[] = {
    // The holder's access and sharing are those of Create, then of Open.
    {"HeldByCreateRefusesAReaderThatSharesWriting", kWrite, 0, kRead, kShareAll, false},
    {"HeldByOpenRefusesAWriterThatSharesAll", kRead, kShareRead, kWrite, kShareAll, false},
    {"HeldByOpenRefusesAReaderThatSharesOnlyWriting", kRead, kShareRead, kRead, kShareWrite, false},
    {"HeldByAWriterSharingAllRefusesAnOpen", kWrite, kShareAll, kRead, kShareRead, false},
    {"ReadersSharingReading", kRead, kShareRead, kRead, kShareRead, true},
    {"WriterAndReaderSharingAll", kWrite, kShareAll, kRead, kShareAll, true},
    {"WritersSharingWriting", kWrite, kShareWrite, kWrite, kShareWrite, true},
    {"ReadWritersSharingAll", kRead | kWrite, kShareAll, kRead | kWrite, kShareAll, true},
};

INSTANTIATE_TEST_SUITE_P(Rules, OpenPair,
                         ::testing::Combine(::testing::ValuesIn(kOpenPairs),
                                            ::testing::ValuesIn(kChecks)),
                         CaseName());

// Whatever access and sharing it asks for, an open of an existing directory is refused.
TEST_F(FileStream, CreateFileAOpensNoDirectory) {
  fs::create_directory(At("dir"));
  const std::string dir = Arg(At("dir"));
  for (const DWORD access : {kRead, kWrite, kRead | kWrite}) {
    for (const DWORD share : {DWORD{0}, kShareRead, kShareAll}) {
      SCOPED_TRACE("access " + std::to_string(access) + ", share " + std::to_string(share));
      HANDLE handle = CreateFileA(dir.c_str(), access, share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
  }
}

// Any name of a held file is the same file.
struct SpellingCase {
  const char* name;
  fs::path (*spell)(const fs::path& dir);  // another name of dir/held.bin
};

// Names the case in test output.
void PrintTo(const SpellingCase& c, std::ostream* os) { *os << c.name; }

using SpellingParam = std::tuple<SpellingCase, Checks>;

// Two streams on one file under two names.
class Spelling : public FileStream, public ::testing::WithParamInterface<SpellingParam> {};

TEST_P(Spelling, HeldFileCannotBeCreatedUnderAnyName) {
  const ChecksScope checks(std::get<1>(GetParam()));
  const std::string path = Put("held.bin", "keep");
  fs::create_directory(At("sub"));
  const std::string other = Arg(std::get<0>(GetParam()).spell(dir_.path()));
  {
    IFileStream holder;
    ASSERT_TRUE(holder.Open(path.c_str()));
    IFileStream writer;
    EXPECT_FALSE(writer.Create(other.c_str()));
    IFileStream reader;
    ASSERT_TRUE(reader.Open(other.c_str()));
    EXPECT_EQ(reader.Read8(), 'k');
  }
  EXPECT_EQ(ReadFileBytes(path), "keep");
}

const SpellingCase kSpellings[] = {
    {"SamePath", [](const fs::path& dir) { return dir / "held.bin"; }},
    {"DotSegment", [](const fs::path& dir) { return dir / "." / "held.bin"; }},
    {"ParentSegment", [](const fs::path& dir) { return dir / "sub" / ".." / "held.bin"; }},
    {"HardLink",
     [](const fs::path& dir) {
       fs::create_hard_link(dir / "held.bin", dir / "link.bin");
       return dir / "link.bin";
     }},
#ifndef _WIN32
    // Windows grants symbolic links only with a privilege.
    {"SymbolicLink",
     [](const fs::path& dir) {
       fs::create_symlink(dir / "held.bin", dir / "link.bin");
       return dir / "link.bin";
     }},
#endif
};

INSTANTIATE_TEST_SUITE_P(Names, Spelling,
                         ::testing::Combine(::testing::ValuesIn(kSpellings),
                                            ::testing::ValuesIn(kChecks)),
                         CaseName());

// The log holds "debug.log" of the working directory open for writing.
TEST_F(FileStream, TheLogFileCannotBeOpenedNorCreated) {
  testing_support::ResetLogDepth();
  const testing_support::LogTail tail;
  for (const Checks mode : kChecks) {
    const ChecksScope checks(mode);
    for (const std::string& name : {std::string("debug.log"), std::string("./debug.log"),
                                    fs::absolute("debug.log").string()}) {
      SCOPED_TRACE(name + NameOf(mode));
      IFileStream stream;
      EXPECT_FALSE(stream.Open(name.c_str()));
      EXPECT_FALSE(stream.Create(name.c_str()));
    }
  }
  LogMessage("still logging");
  EXPECT_EQ(tail.Appended(), "still logging\r\n");
}

TEST_F(FileStream, OpenAndCreateLetGoOfTheHeldFileFirst) {
  const std::string first = Put("first.bin", "1");
  const std::string second = Put("second.bin", "2");
  {
    SCOPED_TRACE("Open after Open");
    IFileStream stream;
    ASSERT_TRUE(stream.Open(first.c_str()));
    ASSERT_TRUE(stream.Open(second.c_str()));
    EXPECT_EQ(stream.Read8(), '2');
    IFileStream other;
    EXPECT_TRUE(other.Create(first.c_str()));
  }
  {
    SCOPED_TRACE("Create after Open");
    IFileStream stream;
    ASSERT_TRUE(stream.Open(second.c_str()));
    ASSERT_TRUE(stream.Create(first.c_str()));
    IFileStream other;
    EXPECT_TRUE(other.Create(second.c_str()));
  }
  {
    SCOPED_TRACE("Create after Create");
    IFileStream stream;
    ASSERT_TRUE(stream.Create(first.c_str()));
    ASSERT_TRUE(stream.Create(second.c_str()));
    IFileStream other;
    EXPECT_TRUE(other.Open(first.c_str()));
  }
  {
    SCOPED_TRACE("Open of the file the stream itself created");
    IFileStream stream;
    ASSERT_TRUE(stream.Create(first.c_str()));
    stream.Write16(0x7A79);
    ASSERT_TRUE(stream.Open(first.c_str()));
    EXPECT_EQ(stream.GetRemain(), 2);
    EXPECT_EQ(stream.Read16(), 0x7A79);
  }
}

// A short read leaves the offset where it was, though the file position has reached the end.
TEST_F(FileStream, ShortReadKeepsTheOffset) {
  const std::string path = Put("six.bin", "abcdef");
  IFileStream stream;
  ASSERT_TRUE(stream.Open(path.c_str()));
  ASSERT_EQ(stream.Read32(), 0x64636261u);

  EXPECT_THROW(stream.Read32(), IDataStream::EOFException);
  EXPECT_EQ(stream.GetRemain(), 2);
  EXPECT_EQ(stream.GetOffset(), 4);
  EXPECT_THROW(stream.Read8(), IDataStream::EOFException);
  EXPECT_EQ(stream.GetOffset(), 4);
  stream.SetOffset(4);
  EXPECT_EQ(stream.Read8(), 'e');
}

TEST_F(FileStream, ReadAtTheEndThrowsAndKeepsTheOffset) {
  const std::string path = Put("two.bin", "ab");
  IFileStream stream;
  ASSERT_TRUE(stream.Open(path.c_str()));
  stream.Read16();
  EXPECT_THROW(stream.Read8(), IDataStream::EOFException);
  EXPECT_EQ(stream.GetOffset(), 2);
  EXPECT_EQ(stream.GetRemain(), 0);
}

TEST_F(FileStream, ZeroLengthTransfersNeverThrow) {
  const std::string path = Put("two.bin", "ab");
  char buf[1] = {'#'};
  IFileStream stream;
  EXPECT_NO_THROW(stream.ReadBuf(buf, 0));  // no file held
  EXPECT_NO_THROW(stream.WriteBuf(buf, 0));
  ASSERT_TRUE(stream.Open(path.c_str()));
  stream.Read16();
  EXPECT_NO_THROW(stream.ReadBuf(buf, 0));
  EXPECT_NO_THROW(stream.PeekBuf(buf, 0));
  EXPECT_EQ(stream.GetOffset(), 2);
  EXPECT_EQ(buf[0], '#');
}

// A transfer that moves fewer bytes than asked, and the exception it must raise.
struct ShortTransferCase {
  const char* name;
  const char* content;  // the file the stream opens, or null for a stream that holds no file
  void (*transfer)(IFileStream& stream);
  const char* description;
};

// Names the case in test output.
void PrintTo(const ShortTransferCase& c, std::ostream* os) { *os << c.name; }

// One transfer that must fall short.
class ShortTransfer : public FileStream, public ::testing::WithParamInterface<ShortTransferCase> {};

TEST_P(ShortTransfer, ThrowsEOFExceptionFromTheFileStream) {
  const ShortTransferCase& c = GetParam();
  IFileStream stream;
  if (c.content != nullptr) {
    ASSERT_TRUE(stream.Open(Put("in.bin", c.content).c_str()));
  }
  const std::int64_t offset = stream.GetOffset();

  try {
    c.transfer(stream);
    ADD_FAILURE() << "no exception";
  } catch (const IDataStream::EOFException& e) {
    EXPECT_STREQ(e.description, c.description);
    EXPECT_STREQ(e.sourceFile, "stream/IFileStream.cpp");
    EXPECT_GT(e.sourceLine, 0);
    const IException copy = e;  // thrown by value; a copy carries the same static strings
    EXPECT_EQ(copy.description, e.description);
  }
  EXPECT_EQ(stream.GetOffset(), offset);
  EXPECT_THROW(c.transfer(stream), IException);
}

// The descriptions of the file stream's short read and short write.
const char* const kHitEof = "IFileStream::ReadBuf: hit eof";
const char* const kWriteError = "IFileStream::WriteBuf: write error";

INSTANTIATE_TEST_SUITE_P(
    Transfers, ShortTransfer,
    ::testing::Values(
        ShortTransferCase{"ReadPastTheEnd", "abc", [](IFileStream& s) { s.Read32(); }, kHitEof},
        ShortTransferCase{"ReadWithoutAFile", nullptr, [](IFileStream& s) { s.Read8(); }, kHitEof},
        ShortTransferCase{"WriteWithoutAFile", nullptr, [](IFileStream& s) { s.Write8(1); },
                          kWriteError},
        ShortTransferCase{"WriteToAFileOpenedForReading", "abc",
                          [](IFileStream& s) { s.Write16(1); }, kWriteError}),
    [](const ::testing::TestParamInfo<ShortTransferCase>& p) { return p.param.name; });

// Sizes and offsets are 64-bit on every host, 32-bit ones included.
TEST_F(FileStream, OffsetsPastFourGiB) {
  constexpr std::int64_t kFourGiB = std::int64_t{1} << 32;
  constexpr std::int64_t kSize = kFourGiB + 4096;
  constexpr std::int64_t kMarkAt = kFourGiB + 7;
  const fs::path file = At("sparse.bin");
  WriteFileBytes(file, "");
  std::error_code error;
  fs::resize_file(file, static_cast<std::uintmax_t>(kSize), error);
  if (error) GTEST_SKIP() << "no room for a sparse file past 4 GiB here: " << error.message();
  {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(kMarkAt);
    out.put('\x5A');
    ASSERT_TRUE(out.good());
  }
  ASSERT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(kSize));

  IFileStream stream;
  ASSERT_TRUE(stream.Open(Arg(file).c_str()));
  EXPECT_EQ(stream.GetRemain(), kSize);
  stream.SetOffset(kMarkAt);
  EXPECT_EQ(stream.Read8(), 0x5A);
  EXPECT_EQ(stream.GetOffset(), kMarkAt + 1);
  EXPECT_EQ(stream.GetRemain(), kSize - kMarkAt - 1);
  stream.SetOffset(kMarkAt - kFourGiB);  // where a 32-bit offset would have landed
  EXPECT_EQ(stream.Read8(), 0x00);
  stream.SetOffset(kSize - 1);
  EXPECT_EQ(stream.Read8(), 0x00);
  EXPECT_THROW(stream.Read8(), IDataStream::EOFException);
}

}  // namespace
