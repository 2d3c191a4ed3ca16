#pragma once

#include <cstdint>

// The log's text output for the benchmark: it converts line ends as the POSIX file does, but the
// bytes of each write are only counted.
namespace bench_support {

// What the log has written so far.
struct FlushCounts {
  std::uint64_t writes = 0;  // writes that carried bytes: each would be one write(2) to a file
  std::uint64_t bytes = 0;   // bytes those writes carried, CR LF line ends included
};

// The counts since the log opened its file.
FlushCounts LogFlushCounts();

}  // namespace bench_support
