// The built quorlex-pack on what a Windows host has: named pipes as input and output, the null
// device, and a sparse file past the header's limit.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "tests/pack/PackBlackBox.h"
#include "tests/support/Files.h"

namespace {

namespace fs = std::filesystem;
using packtest::AsString;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

std::string PipeName(const char* role) {
  return "\\\\.\\pipe\\quorlex-pack-test-" + std::to_string(GetCurrentProcessId()) + "-" + role;
}

// One instance of a named pipe whose server end a thread serves: it waits for the packer to
// connect, then writes bytes into it or reads everything from it.
class ServedPipe final {
 public:
  ServedPipe(const std::string& name, bool toPacker, std::string bytes)
      : name_(name), bytes_(std::move(bytes)) {
    pipe_ = CreateNamedPipeA(name.c_str(), toPacker ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND,
                             PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    made_ = pipe_ != INVALID_HANDLE_VALUE;
    if (!made_) return;
    server_ = std::thread([this, toPacker] {
      if (!ConnectNamedPipe(pipe_, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
      if (toPacker) {
        DWORD done = 0;
        for (std::size_t at = 0; at < bytes_.size(); at += done) {
          if (!WriteFile(pipe_, bytes_.data() + at, static_cast<DWORD>(bytes_.size() - at), &done,
                         nullptr) ||
              done == 0) {
            break;
          }
        }
      } else {
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(pipe_, chunk, sizeof chunk, &got, nullptr) && got > 0) {
          bytes_.append(chunk, got);
        }
      }
      // Closing the server's end, rather than disconnecting it, lets the packer read what is
      // left before it sees the end.
      CloseHandle(pipe_);
    });
  }

  ~ServedPipe() { Finish(); }
  ServedPipe(const ServedPipe&) = delete;
  ServedPipe& operator=(const ServedPipe&) = delete;

  bool Made() const { return made_; }

  // Ends the server, connecting to it first if the packer never did, and returns what it read.
  const std::string& Finish() {
    if (server_.joinable()) {
      const HANDLE client = CreateFileA(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
      server_.join();
    } else if (pipe_ != INVALID_HANDLE_VALUE) {
      CloseHandle(pipe_);
    }
    pipe_ = INVALID_HANDLE_VALUE;
    return bytes_;
  }

 private:
  std::string name_;
  std::string bytes_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  bool made_ = false;
  std::thread server_;
};

TEST(PackWin32Test, ANamedPipeIsReadAsAStream) {
  const std::string input = AsString(packtest::Text(300001, 3));
  TempDir dir;
  ServedPipe pipe(PipeName("in"), true, input);
  ASSERT_TRUE(pipe.Made());
  const auto run = packtest::RunPacker({PipeName("in"), "out"}, dir.path());
  pipe.Finish();
  packtest::ExpectPackedFromAPipe(run, dir.path(), input, false);
}

TEST(PackWin32Test, TheNullDeviceAsOutput) {
  TempDir dir;
  WriteFileBytes(dir / "in", "abcdefgh");
  const auto run = packtest::RunPacker({"in", "NUL"}, dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.stderrBytes, "");
  EXPECT_EQ(packtest::Listing(dir.path()), (std::set<std::string>{"in"}));
}

// Runs run and says whether a new name came into dir meanwhile: the packer's first file, the
// temporary file of its first pass, is made before it reads a byte, and reads themselves Wine
// reports to no one. The notifications come in order, so once that of a mark of the test's own,
// made after run, has come, every name before it has come too.
bool NamesIn(const fs::path& dir, const std::function<void()>& run) {
  const HANDLE watched =
      CreateFileA(dir.string().c_str(), FILE_LIST_DIRECTORY,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  EXPECT_NE(watched, INVALID_HANDLE_VALUE);
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  alignas(DWORD) char changes[4096];
  auto watch = [&] {
    ResetEvent(overlapped.hEvent);
    return ReadDirectoryChangesW(watched, changes, sizeof changes, FALSE,
                                 FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &overlapped, nullptr);
  };
  EXPECT_TRUE(watch());
  run();
  WriteFileBytes(dir / "mark", "m");
  bool named = false;
  bool marked = false;
  while (!marked) {
    DWORD got = 0;
    if (WaitForSingleObject(overlapped.hEvent, static_cast<DWORD>(testing_support::kHangSeconds *
                                                                  1000)) != WAIT_OBJECT_0 ||
        !GetOverlappedResult(watched, &overlapped, &got, FALSE) || got == 0) {
      ADD_FAILURE() << "no notification of the mark";
      break;
    }
    for (std::size_t at = 0;;) {
      FILE_NOTIFY_INFORMATION change{};
      std::memcpy(&change, changes + at, sizeof change);
      const std::wstring name(reinterpret_cast<const wchar_t*>(
                                  changes + at + offsetof(FILE_NOTIFY_INFORMATION, FileName)),
                              change.FileNameLength / sizeof(wchar_t));
      if (change.Action == FILE_ACTION_ADDED) {
        marked = marked || name == L"mark";
        named = named || name != L"mark";
      }
      if (change.NextEntryOffset == 0) break;
      at += change.NextEntryOffset;
    }
    if (!marked) watch();
  }
  CloseHandle(overlapped.hEvent);
  CloseHandle(watched);
  fs::remove(dir / "mark");
  return named;
}

TEST(PackWin32Test, AFileLongerThanTheHeaderCanStateIsRefusedBeforeItIsRead) {
  TempDir dir;
  {
    const HANDLE file = CreateFileA((dir / "big").string().c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = LONGLONG{1} << 32;
    const bool sized = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!sized) GTEST_SKIP() << "this file system holds no 4 GiB file";
  }
  packtest::ExpectRefusedBeforeReading(
      dir.path(), [&](const std::function<void()>& run) { return NamesIn(dir.path(), run); });
}

TEST(PackWin32Test, AFullFileSystem) {
  GTEST_SKIP() << "a Windows build cannot mount a small file system to fill; the POSIX builds "
                  "run these rows on a 64 KiB tmpfs";
}

}  // namespace
