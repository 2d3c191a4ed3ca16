#include "platform/LineEnds.h"

#include <cstring>

namespace platform {

namespace {

// The text with its LFs turned into CR LF, through a buffer of its own, piece by piece.
bool ConvertedToSink(const char* text, std::size_t size, TextSink sink, void* context) {
  char piece[kCrLfPieceSize];
  std::size_t filled = 0;
  for (const char* const end = text + size; text != end; ++text) {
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

}  // namespace

bool WriteWithCrLf(const char* text, std::size_t size, TextSink sink, void* context) {
  if (size == 0) return true;
  // A line end alone, as every console line ends.
  if (size == 1 && *text == '\n') return sink(context, "\r\n", 2);
  // Text without an LF goes out from where it lies, with no copy.
  if (std::memchr(text, '\n', size) == nullptr) return sink(context, text, size);
  return ConvertedToSink(text, size, sink, context);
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
