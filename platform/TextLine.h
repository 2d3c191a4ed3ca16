#pragma once

#include <cstddef>

// The indentation of a log line, as every text output writes it.
namespace platform {

// Tabs of the indentation, written this many at a time; no line is nested anywhere near as deep.
inline constexpr char kTabRun[] =
    "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
    "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
inline constexpr std::size_t kTabRunLength = sizeof kTabRun - 1;

// Passes depth tabs to write(bytes, size), in runs of at most kTabRunLength, and nothing at depth
// 0; false as soon as write is.
template <typename Write>
bool WriteIndentation(std::size_t depth, Write& write) {
  while (depth > 0) {
    const std::size_t run = depth < kTabRunLength ? depth : kTabRunLength;
    if (!write(kTabRun, run)) return false;
    depth -= run;
  }
  return true;
}

}  // namespace platform
