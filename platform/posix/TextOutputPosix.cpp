#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/LineEnds.h"
#include "platform/TextOutput.h"
#include "platform/posix/PosixHandle.h"

namespace {

// Text files and the handle that holds each one in the file layer.
std::vector<std::pair<std::FILE*, HANDLE>>& TextFiles() {
  static std::vector<std::pair<std::FILE*, HANDLE>> files;
  return files;
}

}  // namespace

namespace platform {

std::FILE* OpenTextForWriting(const char* path) {
  // The C runtime's fopen(path, "w") asks for write access and shares reads and writes.
  HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // The stdio stream gets its own descriptor of the same open file, so the hold lasts while the
  // stream is open; like the handle's, it is not passed on to programs this one starts.
  const int fd = fcntl(DescriptorOf(handle), F_DUPFD_CLOEXEC, 0);
  std::FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    CloseHandle(handle);
    return nullptr;
  }
  TextFiles().emplace_back(file, handle);
  return file;
}

// POSIX text mode translates nothing, so the CR LF that the Windows C runtime writes for each LF
// is written here.
void WriteText(std::FILE* file, const char* text) { WriteWithCrLf(file, text); }

void WriteConsoleLine(const char* text) {
  WriteWithCrLf(stdout, text);
  WriteWithCrLf(stdout, "\n");
}

void CloseText(std::FILE* file) {
  auto& files = TextFiles();
  for (auto it = files.begin(); it != files.end(); ++it) {
    if (it->first == file) {
      HANDLE handle = it->second;
      files.erase(it);
      std::fclose(file);
      CloseHandle(handle);
      return;
    }
  }
}

}  // namespace platform
