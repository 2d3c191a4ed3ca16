#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/TextLine.h"
#include "platform/TextOutput.h"

// The C runtime's text mode turns every LF into CR LF; nothing to add here. The handle beneath
// the stream tells which file it is, and empties it.
struct platform::TextFile {
  std::FILE* stream;
  HANDLE handle;
};

namespace {

// The stream that console lines go to.
std::FILE* console = nullptr;

// The volume and index of a file on a disk; false for anything else.
bool IdentityOf(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) != 0;
}

}  // namespace

namespace platform {

// Write access, sharing reads only: a second writer, such as another run in the same directory,
// is refused before it empties anything. OPEN_ALWAYS leaves the bytes as they are.
TextFile* OpenTextForWriting(const char* path) {
  const HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_TEXT);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "wt");
  if (stream == nullptr) {
    _close(fd);
    return nullptr;
  }
  // From malloc, which cannot throw: the log opens before main, where running out of memory
  // must mean no log rather than an abort, and the library's nothrow new throws inside.
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): an allocation that cannot throw, as said above
  void* memory = std::malloc(sizeof(TextFile));
  if (memory != nullptr) return new (memory) TextFile{stream, handle};
  std::fclose(stream);
  return nullptr;
}

bool TextFileIs(const TextFile* file, const char* path) {
  BY_HANDLE_FILE_INFORMATION mine{};
  // A device namespace path, such as a named pipe, is never opened just to look: a pipe would
  // take that open for its one client. It is no file on a disk anyway.
  if (!IdentityOf(file->handle, mine) || std::strncmp(path, "\\\\.\\", 4) == 0) return false;
  // No access asked and all sharing granted, so that the log's own hold stands in no way.
  const HANDLE other = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION theirs{};
  const bool known = IdentityOf(other, theirs);
  CloseHandle(other);
  return known && mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
         mine.nFileIndexHigh == theirs.nFileIndexHigh && mine.nFileIndexLow == theirs.nFileIndexLow;
}

bool EmptyText(TextFile* file) {
  if (GetFileType(file->handle) != FILE_TYPE_DISK) return true;
  LARGE_INTEGER start{};
  return std::fflush(file->stream) == 0 &&
         SetFilePointerEx(file->handle, start, nullptr, FILE_BEGIN) != 0 &&
         SetEndOfFile(file->handle) != 0;
}

void CloseText(TextFile* file) {
  if (file == nullptr) return;
  std::fclose(file->stream);
  file->~TextFile();
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the memory came from OpenTextForWriting's malloc
  std::free(file);
}

bool WriteTextLine(TextFile* file, std::size_t depth, const char* text, std::size_t size) {
  // Each piece is flushed on its own; a flush with nothing in the buffer writes nothing.
  auto write = [stream = file->stream](const char* bytes, std::size_t count) {
    std::fwrite(bytes, 1, count, stream);
    return std::fflush(stream) == 0 && std::ferror(stream) == 0;
  };
  return WriteIndentation(depth, write) && (size == 0 || write(text, size)) && write("\n", 1);
}

void SendConsoleToStandardError(bool toError) { console = toError ? stderr : stdout; }

void WriteConsoleLine(const char* text) {
  std::fprintf(console != nullptr ? console : stdout, "%s\n", text);
}

}  // namespace platform
