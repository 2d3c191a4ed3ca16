// The text of the progress line: share, rate and time left, or the amount and rate alone when
// the total is unknown.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "progress/IProgress.h"

namespace {

struct LineCase {
  std::int64_t done;
  std::int64_t total;
  std::int64_t elapsedMs;
  const char* line;
};

TEST(ProgressLine, SaysShareRateAndTimeLeft) {
  const LineCase cases[] = {
      {0, 1000, 1000, "quorlex: 0% of 1.0 KB, 0 B/s"},
      {500, 1000, 1000, "quorlex: 50% of 1.0 KB, 500 B/s, 0:01 left"},
      {250000, 1000000, 2000, "quorlex: 25% of 1.0 MB, 125.0 KB/s, 0:06 left"},
      {1000, 100000000, 1000, "quorlex: 0% of 100.0 MB, 1.0 KB/s, 27:46:39 left"},
      {1000000, 1000000, 4000, "quorlex: 100% of 1.0 MB, 250.0 KB/s, 0:00 left"},
      {3000000, -1, 2000, "quorlex: 3.0 MB, 1.5 MB/s"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(IProgress::Line("quorlex", c.done, c.total, c.elapsedMs), c.line)
        << c.done << " of " << c.total << " after " << c.elapsedMs << " ms";
  }
}

}  // namespace
