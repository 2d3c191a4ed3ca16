#pragma once

#include <cstdio>
#include <cstdlib>

// Ends the run with a report when an invariant of a fuzz target does not hold: libFuzzer keeps
// the input that caused it, and a replay run fails.
#define FUZZ_CHECK(condition)                                                                \
  ((condition)                                                                               \
       ? static_cast<void>(0)                                                                \
       : (std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition), \
          std::abort()))
