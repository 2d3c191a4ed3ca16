// The text output of platform/TextOutput.h for the benchmark. The log's stream is a real stdio
// stream, so buffering, fflush and the CR LF conversion cost what they cost on a file; only the
// system call at the end of each flush is replaced by a counter.

#include "bench/DiscardTextOutput.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "platform/TextOutput.h"

namespace {

// Constant-initialized, so it is ready before the log opens its file during static start-up.
bench_support::FlushCounts counts;

ssize_t CountWrite(void* /*cookie*/, const char* /*buf*/, std::size_t size) {
  ++counts.writes;
  counts.bytes += size;
  return static_cast<ssize_t>(size);
}

}  // namespace

namespace bench_support {

FlushCounts LogFlushCounts() { return counts; }

}  // namespace bench_support

namespace platform {

std::FILE* OpenTextForWriting(const char* /*path*/) {
  cookie_io_functions_t functions{};
  functions.write = CountWrite;
  return fopencookie(nullptr, "w", functions);
}

void CloseText(std::FILE* file) { std::fclose(file); }

// The same conversion as the POSIX text output, so the bytes and the work match a real run.
void WriteText(std::FILE* file, const char* text) {
  for (;;) {
    const char* lineEnd = std::strchr(text, '\n');
    if (lineEnd == nullptr) {
      std::fputs(text, file);
      return;
    }
    std::fwrite(text, 1, static_cast<std::size_t>(lineEnd - text), file);
    std::fputs("\r\n", file);
    text = lineEnd + 1;
  }
}

void WriteConsoleLine(const char* text) {
  WriteText(stdout, text);
  WriteText(stdout, "\n");
}

}  // namespace platform
