#include "platform/LineEnds.h"

#include <cstring>

namespace platform {

bool WriteWithCrLf(const char* text, std::size_t size, TextSink sink, void* context) {
  if (size == 0) return true;
  const char* const end = text + size;
  const bool hasLf = std::memchr(text, '\n', size) != nullptr;
  // A trace line has no LF: it goes out from where it lies, with no copy.
  if (!hasLf) return sink(context, text, size);
  char piece[kCrLfPieceSize];
  std::size_t filled = 0;
  for (; text != end; ++text) {
    // Room for a CR LF pair, so a pair never spans two pieces.
    if (filled + 2 > sizeof piece) {
      if (!sink(context, piece, filled)) return false;
      filled = 0;
    }
    if (*text == '\n') piece[filled++] = '\r';
    piece[filled++] = *text;
  }
  return sink(context, piece, filled);
}

void WriteWithCrLf(std::FILE* file, const char* text) {
  WriteWithCrLf(
      text, std::strlen(text),
      [](void* stream, const char* bytes, std::size_t size) {
        std::fwrite(bytes, 1, size, static_cast<std::FILE*>(stream));
        return true;
      },
      file);
}

}  // namespace platform
