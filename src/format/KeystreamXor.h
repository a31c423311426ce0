#pragma once
// The 32-byte XOR under every keystream and under the random stream's refresh, written with
// explicit vectors (GCC and Clang vector extensions) so that they run near memory speed whatever
// the optimisation level: one AVX2 operation where the caller is compiled for AVX2, two SSE2 (or
// NEON) operations otherwise.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plova::keystream_detail {

typedef uint8_t Bytes32 __attribute__((vector_size(32)));

// dst[0..31] = a[0..31] ^ b[0..31]; dst may be a.
[[gnu::always_inline]] inline void Xor32(uint8_t* dst, const uint8_t* a, const uint8_t* b) {
  Bytes32 va, vb;
  std::memcpy(&va, a, sizeof va);
  std::memcpy(&vb, b, sizeof vb);
  va ^= vb;
  std::memcpy(dst, &va, sizeof va);
}

// dst[i] ^= src[i] for i < n; the two ranges must not overlap.
[[gnu::always_inline]] inline void XorBytes(uint8_t* __restrict dst, const uint8_t* __restrict src,
                                            size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) Xor32(dst + i, dst + i, src + i);
  for (; i < n; ++i) dst[i] ^= src[i];
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PLOVA_KEYSTREAM_AVX2 1
// Whether the AVX2 builds of the loops may run here (asked once).
inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace plova::keystream_detail
