// The program's operator new and delete, built on malloc; a source of its own, so that no caller
// sees the pairing inlined.

#include "tests/unit/FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Atomic, so that another thread of the test may arm it while the code under test runs.
std::atomic<bool> failing{false};
std::atomic<bool> failed{false};

}  // namespace

namespace unit_support {

void FailAllocations(bool armed) {
  failing = armed;
  failed = false;
}

bool AllocationFailed() { return failed; }

}  // namespace unit_support

// The array and nothrow forms call this one.
void* operator new(std::size_t size) {
  if (failing) {
    failed = true;
    throw std::bad_alloc();
  }
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): a replacement allocator is built on malloc
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

// NOLINTNEXTLINE(cppcoreguidelines-no-malloc): frees what the replacement took from malloc
void operator delete(void* memory) noexcept { std::free(memory); }

// NOLINTNEXTLINE(cppcoreguidelines-no-malloc): frees what the replacement took from malloc
void operator delete(void* memory, std::size_t /*size*/) noexcept { std::free(memory); }
