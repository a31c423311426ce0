/*
 * Computes MD5 over a message fed in parts. Update counts the bytes, runs each full 64-byte block
 * through Block and keeps the remainder in buffer_. Final sends the padding and the length through
 * that same Update, then reads the digest from state_ and resets. Between calls buffered_ stays
 * below 64, which both Update and Final rely on.
 */
#include "format/Md5.h"

#include <algorithm>
#include <cstring>

namespace plova {
namespace {

// T[i] = floor(2^32 * |sin(i + 1)|), RFC 1321 section 3.4.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// One row per 16 steps, picked by i >> 4; within a row the four rotations repeat, picked by i & 3.
// Step 17 takes row 1, entry 1, which is 9.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must be 1 to 31, since a shift by 32 is undefined; kShift holds 4 to 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Assembled byte by byte, so neither the machine's byte order nor the alignment of p matters; p
// may point anywhere into the caller's data.
inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

void Md5::Reset() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  length_ = 0;
  buffered_ = 0;
}

void Md5::Block(const uint8_t* p) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = Load32(p + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    switch (i >> 4) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        // Each later round reads the 16 words in another order: here i = 16 gives 81 & 15 = 1, and
        // i = 17 gives 86 & 15 = 6.
        g = (5 * i + 1) & 15;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) & 15;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) & 15;
        break;
    }
    // Computed before the four variables move along, because it needs their old values.
    const uint32_t next = b + Rotl(a + f + kT[i] + x[g], kShift[i >> 4][i & 3]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // Adding to the old state, not replacing it, chains this block to all blocks before it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5::Update(const void* data, size_t len) {
  // Returns before data is used, so an empty message may come with a null pointer.
  if (len == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  length_ += len;
  if (buffered_ > 0) {
    const size_t take = std::min(len, sizeof buffer_ - buffered_);
    std::memcpy(buffer_ + buffered_, p, take);
    buffered_ += take;
    p += take;
    len -= take;
    if (buffered_ < sizeof buffer_) return;
    Block(buffer_);
    buffered_ = 0;
  }
  // Whole blocks are hashed straight from the caller's memory; buffer_ is empty at this point.
  for (; len >= 64; p += 64, len -= 64) Block(p);
  if (len > 0) std::memcpy(buffer_, p, len);
  buffered_ = len;
}

Md5Bytes Md5::Final() {
  // Taken before the padding, because the Update calls below add to length_ as well.
  const uint64_t bits = length_ * 8;
  // The bytes after 0x80 are zero. padLen runs from 1 (55 bytes buffered) to 64 (56 buffered), so
  // the 0x80 is always included and the array is long enough.
  uint8_t pad[72] = {0x80};
  // Pad to 56 bytes mod 64, then the message length in bits, low byte first.
  const size_t padLen = (buffered_ < 56 ? 56 : 120) - buffered_;
  uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  Update(pad, padLen);
  Update(lengthBytes, 8);
  Md5Bytes out;
  for (int i = 0; i < 4; ++i) Store32(out.data() + 4 * i, state_[i]);
  Reset();
  return out;
}

Md5Bytes Md5Digest(int64_t length, const void* bytes) {
  if (length < 0) return Md5Bytes{};
  Md5 md5;
  md5.Update(bytes, static_cast<size_t>(length));
  return md5.Final();
}

}  // namespace plova
