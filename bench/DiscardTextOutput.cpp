// The text files of platform/TextOutput.h for the benchmark. The log's stream is a real stdio
// stream, so buffering, fflush and the CR LF conversion (the POSIX line ends themselves) cost what
// they cost on a file; only the system call at the end of each flush is replaced by a counter.

#include "bench/DiscardTextOutput.h"

#include <sys/types.h>

#include <cstdio>

#include "platform/LineEnds.h"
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

void WriteText(std::FILE* file, const char* text) { WriteWithCrLf(file, text); }

void WriteConsoleLine(const char* text) {
  WriteWithCrLf(stdout, text);
  WriteWithCrLf(stdout, "\n");
}

}  // namespace platform
