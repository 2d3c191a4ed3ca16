/*
 * Asks the system directly about standard error and a clock that changes of the date never move.
 */
#include <unistd.h>

#include <ctime>

#include "platform/Terminal.h"

namespace platform {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 2 s and 345678901 ns give 2345; the rest is dropped.
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void WriteStandardError(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(STDERR_FILENO, text, size);
    if (put <= 0) return;
    text += put;
    size -= static_cast<std::size_t>(put);
  }
}

}  // namespace platform
