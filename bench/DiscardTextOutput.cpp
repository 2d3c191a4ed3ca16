// The text files of platform/TextOutput.h for the benchmark. The log's texts go through the same
// CR LF conversion as on a POSIX file (the POSIX line ends themselves); only the system call that
// each write would make is replaced by a counter.

#include "bench/DiscardTextOutput.h"

#include <cstdio>

#include "platform/LineEnds.h"
#include "platform/TextLine.h"
#include "platform/TextOutput.h"

// Nothing to hold: every file's writes go to the one counter.
struct platform::TextFile {};

namespace {

// Constant-initialized, so they are ready before the log opens its file during static start-up.
bench_support::FlushCounts counts;
platform::TextFile discardFile;

bool CountWrite(const char* /*bytes*/, std::size_t size) {
  ++counts.writes;
  counts.bytes += size;
  return true;
}

}  // namespace

namespace bench_support {

FlushCounts LogFlushCounts() { return counts; }

}  // namespace bench_support

namespace platform {

TextFile* OpenTextForWriting(const char* /*path*/) { return &discardFile; }

// The discarded log is no file of the run's, and has nothing to empty.
bool TextFileIs(const TextFile* /*file*/, const char* /*path*/) { return false; }

bool EmptyText(TextFile* /*file*/) { return true; }

void CloseText(TextFile* /*file*/) {}

bool WriteTextLine(TextFile* /*file*/, std::size_t depth, const char* text, std::size_t size) {
  auto write = CountWrite;
  return WriteIndentation(depth, write) && WriteWithCrLfTo(text, size, write) && write("\r\n", 2);
}

// The benchmarks' console lines stay on standard output.
void SendConsoleToStandardError(bool /*toError*/) {}

void WriteConsoleLine(const char* text) {
  WriteWithCrLf(stdout, text);
  WriteWithCrLf(stdout, "\n");
}

}  // namespace platform
