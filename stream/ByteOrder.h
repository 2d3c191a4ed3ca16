#pragma once

#include <cstddef>
#include <cstdint>

// Values assembled from and spread into bytes, so that results never depend on the host's order.
namespace byte_order {

// The value of the first sizeof(T) bytes, least significant first.
template <typename T>
T LoadLittle(const std::uint8_t* bytes) {
  T value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8) | bytes[i]);
  return value;
}

// The value of the first sizeof(T) bytes, most significant first.
template <typename T>
T LoadBig(const std::uint8_t* bytes) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | bytes[i]);
  return value;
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
