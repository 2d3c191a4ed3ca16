/*
 * Three small Win32 helpers: whether standard error is a console, a clock that never runs
 * backwards, and a raw write to standard error.
 */
#include <windows.h>

#include "platform/Terminal.h"

namespace platform {

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  // The mode is thrown away: the call succeeds for a console handle alone, so a redirected
  // standard error gives false.
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::int64_t MonotonicMilliseconds() {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER now{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  // Multiplying first keeps the milliseconds: 25,000,000 ticks at 10,000,000 per second give 2500,
  // where dividing first would give 2000.
  return now.QuadPart * 1000 / frequency.QuadPart;
}

void WriteStandardError(const char* text, std::size_t size) {
  DWORD put = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(size), &put, nullptr);
}

}  // namespace platform
