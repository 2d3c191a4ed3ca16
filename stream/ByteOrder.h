#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// Values assembled from and spread into bytes, so that results never depend on the host's order.
namespace byte_order {

// The value of the first sizeof(T) bytes in the given order, as one expression, which compilers
// turn into a single load (with a byte swap where the host's order differs).
template <typename T, bool kLeastFirst, std::size_t... kIndex>
T Assemble(const std::uint8_t* bytes, std::index_sequence<kIndex...> /*indexes*/) {
  using Unsigned = std::make_unsigned_t<T>;
  constexpr std::size_t kLast = sizeof(T) - 1;
  return static_cast<T>((static_cast<Unsigned>(static_cast<Unsigned>(bytes[kIndex])
                                               << (8 * (kLeastFirst ? kIndex : kLast - kIndex))) |
                         ...));
}

// The value of the first sizeof(T) bytes, least significant first.
template <typename T>
T LoadLittle(const std::uint8_t* bytes) {
  return Assemble<T, true>(bytes, std::make_index_sequence<sizeof(T)>{});
}

// The value of the first sizeof(T) bytes, most significant first.
template <typename T>
T LoadBig(const std::uint8_t* bytes) {
  return Assemble<T, false>(bytes, std::make_index_sequence<sizeof(T)>{});
}

// Stores value in sizeof(T) bytes, least significant first.
template <typename T>
void StoreLittle(T value, std::uint8_t* bytes) {
  for (std::size_t i = 0; i < sizeof(T); ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Stores value in sizeof(T) bytes, most significant first.
template <typename T>
void StoreBig(T value, std::uint8_t* bytes) {
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[sizeof(T) - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace byte_order
