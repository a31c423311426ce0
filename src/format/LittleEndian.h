#pragma once
// The little-endian integers of the program's file formats (index, plugin file, PAR2 packets,
// the embedded index's trailer): read from bytes, written to bytes or appended to a buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plova {

template <typename T>
constexpr T LoadLe(const uint8_t* p) {
  static_assert(sizeof(T) <= 8);
  uint64_t v = 0;
  for (size_t i = sizeof(T); i-- > 0;) v = (v << 8) | p[i];
  return static_cast<T>(v);
}
constexpr uint16_t LoadLe16(const uint8_t* p) { return LoadLe<uint16_t>(p); }
constexpr uint32_t LoadLe32(const uint8_t* p) { return LoadLe<uint32_t>(p); }
constexpr uint64_t LoadLe64(const uint8_t* p) { return LoadLe<uint64_t>(p); }

template <typename T>
constexpr void StoreLe(uint8_t* p, T v) {
  static_assert(sizeof(T) <= 8);
  const auto u = static_cast<uint64_t>(v);
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Appends v's bytes, lowest first.
template <typename T>
void AppendLe(std::vector<uint8_t>& out, T v) {
  const auto u = static_cast<uint64_t>(v);
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

}  // namespace plova
