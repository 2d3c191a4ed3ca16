#pragma once

#include <cstdint>

// The log's text output for the benchmark: a stdio stream that buffers and flushes as a file
// does, but whose flushed bytes are only counted.
namespace bench_support {

// What the log has flushed so far.
struct FlushCounts {
  std::uint64_t writes = 0;  // flushes that carried bytes: each would be one write(2) to a file
  std::uint64_t bytes = 0;   // bytes those flushes carried, CR LF line ends included
};

// The counts since the log opened its file.
FlushCounts LogFlushCounts();

}  // namespace bench_support
