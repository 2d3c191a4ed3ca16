#pragma once

#include <cstdint>

namespace bench_support {

// Calls of the global operator new since the process started; the counting replacement lives
// in its own file, so that no call site sees it inlined.
std::uint64_t AllocationCount();

}  // namespace bench_support
