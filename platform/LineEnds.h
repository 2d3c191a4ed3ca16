#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace platform {

// Takes one piece of converted text; false stops the conversion.
using TextSink = bool (*)(void* context, const char* bytes, std::size_t size);

// Bytes of converted text that one piece holds at most, when the text has an LF to convert.
inline constexpr std::size_t kCrLfPieceSize = 4096;

// Passes size bytes of text to sink with every LF turned into CR LF, as the Windows C runtime's
// text mode writes it; for hosts and captures whose files translate nothing. Text without an LF
// goes as it is, in one piece however long; text with one goes converted, in pieces of at most
// kCrLfPieceSize bytes. Returns false as soon as sink does, true for empty text without a call.
bool WriteWithCrLf(const char* text, std::size_t size, TextSink sink, void* context);

// Whether size bytes of text hold an LF. A line of the trace is scanned here, in the caller's own
// code: a call into the C library for a few bytes would cost more than the scan.
inline bool HasLf(const char* text, std::size_t size) {
  constexpr std::size_t kScannedHere = 64;
  if (size > kScannedHere) return std::memchr(text, '\n', size) != nullptr;
  for (const char* const end = text + size; text != end; ++text) {
    if (*text == '\n') return true;
  }
  return false;
}

// WriteWithCrLf with a sink called as sink(bytes, size), inlined into the caller for the text of
// a trace line, which has no LF.
template <typename Sink>
bool WriteWithCrLfTo(const char* text, std::size_t size, Sink& sink) {
  if (size == 0) return true;
  if (!HasLf(text, size)) return sink(text, size);
  return WriteWithCrLf(
      text, size,
      [](void* context, const char* bytes, std::size_t count) {
        return (*static_cast<Sink*>(context))(bytes, count);
      },
      &sink);
}

// Writes text to a stdio stream with every LF turned into CR LF; errors are left in the stream's
// error flag.
void WriteWithCrLf(std::FILE* file, const char* text);

}  // namespace platform
