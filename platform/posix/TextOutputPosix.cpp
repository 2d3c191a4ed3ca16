#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/LineEnds.h"
#include "platform/StandardStreams.h"
#include "platform/TextLine.h"
#include "platform/TextOutput.h"
#include "platform/posix/FileApiPosix.h"

// A text file is a handle of the file layer, which holds its share mode, and each text written is
// one write(2) on its descriptor: the log flushes every piece of a line itself, so a buffer in
// between would only copy the bytes once more.
struct platform::TextFile {
  HANDLE handle;
  int fd;
};

namespace {

// Writes all of bytes to fd, adding the count that reaches it to written: a write that takes only
// part of them is followed by one for the rest, as stdio's flush does; one that takes nothing
// fails.
bool WriteAll(int fd, const char* bytes, std::size_t size, std::uint64_t& written) {
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
    written += static_cast<std::uint64_t>(put);
  }
  return true;
}

// The stdio stream that console lines go to.
std::FILE* console = nullptr;

}  // namespace

namespace platform {

TextFile* OpenTextForWriting(const char* path) {
  PrepareStandardStreams();
  // Write access, sharing reads only, as the Windows build's: a second writer, such as another
  // run in the same directory, is refused before it empties anything. A FIFO with no reader is
  // refused at once, and one whose reader does not read fails the write that would wait, so a
  // run never waits for its log.
  OpenOptions options;
  options.truncate = false;
  options.writerWaits = false;
  options.transfersWait = false;
  const OpenResult opened = OpenFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, options);
  if (opened.handle == INVALID_HANDLE_VALUE) return nullptr;
  // From malloc, which cannot throw: the log opens before main, where running out of memory
  // must mean no log rather than an abort, and the library's nothrow new throws inside.
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): an allocation that cannot throw, as said above
  void* memory = std::malloc(sizeof(TextFile));
  if (memory != nullptr) return new (memory) TextFile{opened.handle, DescriptorOf(opened.handle)};
  CloseHandle(opened.handle);
  return nullptr;
}

bool TextFileIs(const TextFile* file, const char* path) {
  dev_t device = 0;
  ino_t inode = 0;
  struct stat info {};
  // Any kind of file: a pipe or a FIFO is one by its inode as a regular file is.
  return IdentityOf(file->handle, device, inode) && stat(path, &info) == 0 &&
         info.st_dev == device && info.st_ino == inode;
}

bool EmptyText(TextFile* file) { return EmptyFile(file->handle); }

void CloseText(TextFile* file) {
  if (file == nullptr) return;
  CloseHandle(file->handle);
  file->~TextFile();
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the memory came from OpenTextForWriting's malloc
  std::free(file);
}

// POSIX files translate nothing, so the CR LF that the Windows C runtime writes for each LF is
// written here. The bytes of the line are counted only so that a line cut short can be taken
// back: no call is added while the writes succeed.
bool WriteTextLine(TextFile* file, std::size_t depth, const char* text, std::size_t size) {
  std::uint64_t written = 0;
  auto write = [fd = file->fd, &written](const char* bytes, std::size_t count) {
    return WriteAll(fd, bytes, count, written);
  };
  if (WriteIndentation(depth, write) && WriteWithCrLfTo(text, size, write) && write("\r\n", 2)) {
    return true;
  }
  if (written > 0) (void)TakeBack(file->handle, written);
  return false;
}

void SendConsoleToStandardError(bool toError) { console = toError ? stderr : stdout; }

void WriteConsoleLine(const char* text) {
  std::FILE* stream = console != nullptr ? console : stdout;
  WriteWithCrLf(stream, text);
  WriteWithCrLf(stream, "\n");
}

}  // namespace platform
