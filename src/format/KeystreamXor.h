#pragma once
// The byte XOR under every keystream and the refresh of the random stream's keystream bytes,
// written with explicit 16-byte vectors so they run at memory speed whatever the optimisation
// level (GCC and Clang vector extensions; plain SSE2 on x86-64, NEON on ARM).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plova::keystream_detail {

typedef uint8_t Bytes16 __attribute__((vector_size(16)));

inline Bytes16 Load16(const uint8_t* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store16(uint8_t* p, Bytes16 v) { std::memcpy(p, &v, sizeof v); }

// dst[i] ^= src[i] for i < n; the two ranges must not overlap.
inline void XorBytes(uint8_t* __restrict dst, const uint8_t* __restrict src, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const Bytes16 a = Load16(dst + i) ^ Load16(src + i);
    const Bytes16 b = Load16(dst + i + 16) ^ Load16(src + i + 16);
    Store16(dst + i, a);
    Store16(dst + i + 16, b);
  }
  for (; i + 16 <= n; i += 16) Store16(dst + i, Load16(dst + i) ^ Load16(src + i));
  for (; i < n; ++i) dst[i] ^= src[i];
}

}  // namespace plova::keystream_detail
