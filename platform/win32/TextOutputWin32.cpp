#include <share.h>

#include <cstdio>
#include <new>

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
  auto* file = new (std::nothrow) TextFile{stream};
  if (file != nullptr) return file;
  std::fclose(stream);
  return nullptr;
}

void CloseText(TextFile* file) {
  if (file == nullptr) return;
  std::fclose(file->stream);
  delete file;
}

bool WriteText(TextFile* file, const char* text, std::size_t size) {
  if (size == 0) return true;
  std::fwrite(text, 1, size, file->stream);
  return std::fflush(file->stream) == 0 && std::ferror(file->stream) == 0;
}

void WriteConsoleLine(const char* text) { std::printf("%s\n", text); }

}  // namespace platform
