// Replaces the global operator new and delete with counting ones, so that a benchmark can show
// that its timed loop allocates nothing.

#include "bench/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

std::uint64_t allocations = 0;

}  // namespace

namespace bench_support {

std::uint64_t AllocationCount() { return allocations; }

}  // namespace bench_support

// Counts the allocation, then takes the block from malloc.
void* operator new(std::size_t size) {
  ++allocations;
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): the replacement operator new sits on malloc
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

// Counts the allocation, then takes the block from malloc.
void* operator new[](std::size_t size) { return operator new(size); }

// Returns a block of the counting operator new to malloc.
void operator delete(void* block) noexcept {
  std::free(block);  // NOLINT(cppcoreguidelines-no-malloc): pairs with operator new
}

// Returns a block of the counting operator new to malloc.
void operator delete[](void* block) noexcept {
  std::free(block);  // NOLINT(cppcoreguidelines-no-malloc): pairs with operator new
}

// Returns a block of the counting operator new to malloc.
void operator delete(void* block, std::size_t /*size*/) noexcept {
  std::free(block);  // NOLINT(cppcoreguidelines-no-malloc): pairs with operator new
}

// Returns a block of the counting operator new to malloc.
void operator delete[](void* block, std::size_t /*size*/) noexcept {
  std::free(block);  // NOLINT(cppcoreguidelines-no-malloc): pairs with operator new
}
