#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/LineEnds.h"
#include "platform/TextLine.h"
#include "platform/TextOutput.h"
#include "platform/posix/PosixHandle.h"

// A text file is a handle of the file layer, which holds its share mode, and each text written is
// one write(2) on its descriptor: the log flushes every piece of a line itself, so a buffer in
// between would only copy the bytes once more.
struct platform::TextFile {
  HANDLE handle;
  int fd;
};

namespace {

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

// Writes all of bytes to fd: a write that takes only part of them is followed by one for the
// rest, as stdio's flush does; one that takes nothing fails.
bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

namespace platform {

TextFile* OpenTextForWriting(const char* path) {
  PrepareStandardStreams();
  // Write access, sharing reads only, as the Windows build's _fsopen(path, "w", _SH_DENYWR): a
  // second writer, such as another run in the same directory, is refused before it truncates.
  HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // From malloc, which cannot throw: the log opens before main, where running out of memory
  // must mean no log rather than an abort, and the library's nothrow new throws inside.
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): an allocation that cannot throw, as said above
  void* memory = std::malloc(sizeof(TextFile));
  if (memory != nullptr) return new (memory) TextFile{handle, DescriptorOf(handle)};
  CloseHandle(handle);
  return nullptr;
}

void CloseText(TextFile* file) {
  if (file == nullptr) return;
  CloseHandle(file->handle);
  file->~TextFile();
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the memory came from OpenTextForWriting's malloc
  std::free(file);
}

// POSIX files translate nothing, so the CR LF that the Windows C runtime writes for each LF is
// written here.
bool WriteTextLine(TextFile* file, std::size_t depth, const char* text, std::size_t size) {
  auto write = [fd = file->fd](const char* bytes, std::size_t count) {
    return WriteAll(fd, bytes, count);
  };
  return WriteIndentation(depth, write) && WriteWithCrLfTo(text, size, write) && write("\r\n", 2);
}

void WriteConsoleLine(const char* text) {
  WriteWithCrLf(stdout, text);
  WriteWithCrLf(stdout, "\n");
}

}  // namespace platform
