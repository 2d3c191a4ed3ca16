#include <share.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/TextLine.h"
#include "platform/TextOutput.h"

// The C runtime's text mode turns every LF into CR LF; nothing to add here.
struct platform::TextFile {
  std::FILE* stream;
};

namespace platform {

// Sharing reads only: a second writer, such as another run in the same directory, is refused
// before it truncates.
TextFile* OpenTextForWriting(const char* path) {
  std::FILE* stream = _fsopen(path, "w", _SH_DENYWR);
  if (stream == nullptr) return nullptr;
  // From malloc, which cannot throw: the log opens before main, where running out of memory
  // must mean no log rather than an abort, and the library's nothrow new throws inside.
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): an allocation that cannot throw, as said above
  void* memory = std::malloc(sizeof(TextFile));
  if (memory != nullptr) return new (memory) TextFile{stream};
  std::fclose(stream);
  return nullptr;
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

void WriteConsoleLine(const char* text) { std::printf("%s\n", text); }

}  // namespace platform
