#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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

// Makes the process's standard streams safe before any file of its own is opened: descriptors
// 0, 1 and 2 found closed are opened on /dev/null, so no file of the program takes their place,
// and SIGPIPE is ignored, so that a reader that leaves makes a write fail instead of ending the
// process.
void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // open takes the lowest free descriptor, which is fd itself.
    if (opened >= 0 && opened != fd) close(opened);
  }
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

namespace platform {

std::FILE* OpenTextForWriting(const char* path) {
  PrepareStandardStreams();
  // Write access, sharing reads only, as the Windows build's _fsopen(path, "w", _SH_DENYWR): a
  // second writer, such as another run in the same directory, is refused before it truncates.
  HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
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
