#include "format/CrcCombine.h"

#include <array>

#include "format/Crc16.h"

namespace plova {

namespace {

// A linear map on 16-bit registers over GF(2): entry i is the image of bit i.
using Matrix = std::array<uint16_t, 16>;

uint16_t Apply(const Matrix& m, uint16_t v) {
  uint16_t out = 0;
  for (int i = 0; v != 0; ++i, v >>= 1) {
    if (v & 1) out ^= m[static_cast<size_t>(i)];
  }
  return out;
}

Matrix Square(const Matrix& m) {
  Matrix out{};
  for (size_t i = 0; i < 16; ++i) out[i] = Apply(m, m[i]);
  return out;
}

// One zero byte: eight shifts of the reflected register.
const Matrix& ZeroByte() {
  static const Matrix byte = [] {
    Matrix bit{};
    bit[0] = Crc16Poly;
    for (size_t i = 1; i < 16; ++i) bit[i] = static_cast<uint16_t>(1u << (i - 1));
    return Square(Square(Square(bit)));
  }();
  return byte;
}

}  // namespace

uint16_t Crc16OverZeros(uint16_t crc, int64_t n) {
  Matrix power = ZeroByte();
  for (; n > 0 && crc != 0; n >>= 1) {
    if (n & 1) crc = Apply(power, crc);
    power = Square(power);
  }
  return crc;
}

uint16_t Crc16Combine(uint16_t crcA, uint16_t crcB, int64_t lengthB) {
  return static_cast<uint16_t>(crcB ^ Crc16OverZeros(static_cast<uint16_t>(crcA ^ Crc16Init), lengthB));
}

}  // namespace plova
