#include "format/Crc16.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/UniqueFd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define PLOVA_HAVE_PCLMUL 1
#else
#define PLOVA_HAVE_PCLMUL 0
#endif

namespace plova {
namespace {

// ---- Tables -----------------------------------------------------------------------------------
// Table k holds the CRC (from 0) of byte b followed by k zero bytes; table 0 is the classic table.
constexpr int kSlices = 16;

struct CrcTables {
  std::array<uint16_t, 256> t[kSlices];
};

constexpr CrcTables MakeTables() {
  CrcTables tables{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned v = i;
    for (int bit = 0; bit < 8; ++bit) v = (v & 1) ? (v >> 1) ^ Crc16Poly : v >> 1;
    tables.t[0][i] = static_cast<uint16_t>(v);
  }
  for (int k = 1; k < kSlices; ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const uint16_t prev = tables.t[k - 1][i];
      tables.t[k][i] = static_cast<uint16_t>((prev >> 8) ^ tables.t[0][prev & 0xFF]);
    }
  }
  return tables;
}

alignas(64) constexpr CrcTables kTables = MakeTables();
static_assert(kTables.t[0][1] == 0x1189 && kTables.t[0][128] == 0x8408);

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

inline uint16_t ByteLoop(uint16_t crc, const uint8_t* p, size_t len) {
  const auto& t0 = kTables.t[0];
  for (size_t i = 0; i < len; ++i) crc = static_cast<uint16_t>(t0[(crc ^ p[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

uint16_t Slicing(uint16_t crc, const uint8_t* p, size_t len) {
  const auto& t = kTables.t;
  while (len >= 16) {
    // The register lines up with the first two bytes of the block.
    const uint64_t a = Load64(p) ^ crc;
    const uint64_t b = Load64(p + 8);
    crc = static_cast<uint16_t>(
        t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][(a >> 24) & 0xFF] ^
        t[11][(a >> 32) & 0xFF] ^ t[10][(a >> 40) & 0xFF] ^ t[9][(a >> 48) & 0xFF] ^ t[8][a >> 56] ^
        t[7][b & 0xFF] ^ t[6][(b >> 8) & 0xFF] ^ t[5][(b >> 16) & 0xFF] ^ t[4][(b >> 24) & 0xFF] ^
        t[3][(b >> 32) & 0xFF] ^ t[2][(b >> 40) & 0xFF] ^ t[1][(b >> 48) & 0xFF] ^ t[0][b >> 56]);
    p += 16;
    len -= 16;
  }
  return ByteLoop(crc, p, len);
}

#if PLOVA_HAVE_PCLMUL
// ---- Carry-less multiplication folding --------------------------------------------------------
// Bit-reflected representation: in a 128-bit lane loaded little-endian, bit j is the coefficient
// of x^(127-j) of the block's polynomial; a 64-bit half holds x^(63-j) at bit j; the CRC register
// holds x^(15-j) at bit j. A message A (as a polynomial) gives CRC = A * x^16 mod P.
// PCLMULQDQ of two reflected 64-bit values yields the reflected product times x, so a constant
// meant to multiply by x^n is stored as x^(n-1) mod P.

// x^n mod P in register form; multiplying by x is one reflected CRC shift.
constexpr uint16_t XPowModP(int n) {
  uint16_t r = 0x8000;  // x^0
  for (int i = 0; i < n; ++i) r = static_cast<uint16_t>((r & 1) ? (r >> 1) ^ Crc16Poly : r >> 1);
  return r;
}

// Multiplier taking a 64-bit half to x^n times itself (mod P), as a reflected 64-bit operand.
constexpr uint64_t FoldConstant(int n) { return static_cast<uint64_t>(XPowModP(n - 1)) << 48; }

constexpr uint64_t Reverse64(uint64_t v) {
  uint64_t r = 0;
  for (int i = 0; i < 64; ++i) r |= ((v >> i) & 1) << (63 - i);
  return r;
}

// Barrett constant: floor(x^80 / P) is x^64 + mu; mu (degree < 64) in reflected form.
constexpr uint64_t BarrettMu() {
  constexpr unsigned __int128 kPoly = 0x11021;  // P in normal form: bit d is x^d
  unsigned __int128 rem = static_cast<unsigned __int128>(1) << 80;
  unsigned __int128 quot = 0;
  for (int d = 80; d >= 16; --d) {
    if ((rem >> d) & 1) {
      rem ^= kPoly << (d - 16);
      quot |= static_cast<unsigned __int128>(1) << (d - 16);
    }
  }
  return Reverse64(static_cast<uint64_t>(quot));  // drops the x^64 term
}

// Lane multipliers for a step of D bits: the lane's first half (high-order coefficients) by
// x^(D+64), its second half by x^D.
constexpr uint64_t kFirstHalf1024 = FoldConstant(1024 + 64);
constexpr uint64_t kSecondHalf1024 = FoldConstant(1024);
constexpr uint64_t kFirstHalf128 = FoldConstant(128 + 64);
constexpr uint64_t kSecondHalf128 = FoldConstant(128);
constexpr uint64_t kFold80 = FoldConstant(80);
constexpr uint64_t kMu = BarrettMu();
constexpr uint64_t kPolyLow = static_cast<uint64_t>(Crc16Poly) << 48;  // P - x^16

constexpr size_t kPclmulMin = 64;

#define PLOVA_PCLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

// Lane a times x^D (mod P, degree < 80); k holds the two multipliers of the step D.
PLOVA_PCLMUL_TARGET inline __m128i Fold(__m128i a, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11));
}

PLOVA_PCLMUL_TARGET inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// CRC register of the 16-byte message a: a * x^16 mod P.
PLOVA_PCLMUL_TARGET inline uint16_t Reduce(__m128i a) {
  // With a = H * x^64 + L: t = H * (x^80 mod P) + L * x^16, degree < 80, so lane bits 48..127.
  const __m128i t =
      _mm_xor_si128(_mm_clmulepi64_si128(a, _mm_cvtsi64_si128(static_cast<int64_t>(kFold80)), 0x00),
                    _mm_slli_si128(_mm_srli_si128(a, 8), 6));
  // t = t1 * x^16 + t0; quotient q = floor(t1 * (x^64 + mu) / x^64) = t1 + floor(t1 * mu / x^64).
  const uint64_t t1 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(t, 6)));
  const uint16_t t0 = static_cast<uint16_t>(_mm_extract_epi16(t, 7));
  const __m128i m = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<int64_t>(t1)),
                                         _mm_cvtsi64_si128(static_cast<int64_t>(kMu)), 0x00);
  const uint64_t q = t1 ^ (static_cast<uint64_t>(_mm_cvtsi128_si64(m)) << 1);
  // Remainder = t0 + (q * (P - x^16) mod x^16); those 16 coefficients sit at product bits 111..126.
  const __m128i r = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<int64_t>(q)),
                                         _mm_cvtsi64_si128(static_cast<int64_t>(kPolyLow)), 0x00);
  return static_cast<uint16_t>(t0 ^ (static_cast<uint64_t>(_mm_extract_epi64(r, 1)) >> 47));
}

PLOVA_PCLMUL_TARGET uint16_t Pclmul(uint16_t crc, const uint8_t* p, size_t len) {
  if (len < kPclmulMin) return Slicing(crc, p, len);
  const __m128i k128 =
      _mm_set_epi64x(static_cast<int64_t>(kSecondHalf128), static_cast<int64_t>(kFirstHalf128));
  // The register lines up with the first two bytes of the message.
  __m128i acc = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(crc));
  if (len >= 8 * 16) {
    // Eight independent lanes, each stepping 1024 bits, keep the multiplier busy.
    const __m128i k1024 =
        _mm_set_epi64x(static_cast<int64_t>(kSecondHalf1024), static_cast<int64_t>(kFirstHalf1024));
    __m128i x[8];
    x[0] = acc;
#pragma GCC unroll 8
    for (int i = 1; i < 8; ++i) x[i] = Load128(p + 16 * i);
    p += 128;
    len -= 128;
    while (len >= 128) {
#pragma GCC unroll 8
      for (int i = 0; i < 8; ++i) x[i] = _mm_xor_si128(Fold(x[i], k1024), Load128(p + 16 * i));
      p += 128;
      len -= 128;
    }
    acc = x[0];
#pragma GCC unroll 8
    for (int i = 1; i < 8; ++i) acc = _mm_xor_si128(x[i], Fold(acc, k128));
  } else {
    p += 16;
    len -= 16;
  }
  while (len >= 16) {
    acc = _mm_xor_si128(Fold(acc, k128), Load128(p));
    p += 16;
    len -= 16;
  }
  return ByteLoop(Reduce(acc), p, len);
}
#endif  // PLOVA_HAVE_PCLMUL

using CrcFn = uint16_t (*)(uint16_t, const uint8_t*, size_t);

bool DetectPclmul() {
#if PLOVA_HAVE_PCLMUL
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#else
  return false;
#endif
}

bool PclmulAvailable() {
  static const bool available = DetectPclmul();
  return available;
}

CrcFn ActivePath() {
#if PLOVA_HAVE_PCLMUL
  static const CrcFn fn = PclmulAvailable() ? Pclmul : Slicing;
#else
  static const CrcFn fn = Slicing;
#endif
  return fn;
}

constexpr size_t kStreamBlock = 1 << 20;

// read() that retries on EINTR; <= 0 on error or end of file.
ssize_t ReadSome(int fd, void* buf, size_t len) {
  ssize_t got;
  do {
    got = ::read(fd, buf, len);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

void BuildCrcTable() { ActivePath(); }

const std::array<uint16_t, 256>& CrcTable() { return kTables.t[0]; }

uint16_t Crc16(const void* data, size_t len) { return Crc16Update(Crc16Init, data, len); }

uint16_t Crc16Update(uint16_t crc, const void* data, size_t len) {
  if (len == 0) return crc;
  return ActivePath()(crc, static_cast<const uint8_t*>(data), len);
}

uint16_t Crc16Reference(uint16_t crc, const void* data, size_t len) {
  return len == 0 ? crc : ByteLoop(crc, static_cast<const uint8_t*>(data), len);
}

uint16_t Crc16Pair(const void* a, size_t la, const void* b, size_t lb) {
  return Crc16Update(Crc16(a, la), b, lb);
}

uint16_t Crc16UpdateSlicing(uint16_t crc, const void* data, size_t len) {
  return len == 0 ? crc : Slicing(crc, static_cast<const uint8_t*>(data), len);
}

bool Crc16PclmulSupported() { return PclmulAvailable(); }

uint16_t Crc16UpdatePclmul(uint16_t crc, const void* data, size_t len) {
  if (len == 0) return crc;
#if PLOVA_HAVE_PCLMUL
  if (PclmulAvailable()) return Pclmul(crc, static_cast<const uint8_t*>(data), len);
#endif
  return Slicing(crc, static_cast<const uint8_t*>(data), len);
}

uint16_t Crc16OfStream(int fd, int64_t n, int64_t& bytesRead) {
  bytesRead = 0;
  uint16_t crc = Crc16Init;
  if (n <= 0) return crc;
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[kStreamBlock]);
  if (!buf) {
    uint8_t b;
    while (bytesRead < n && ReadSome(fd, &b, 1) == 1) {
      crc = Crc16Update(crc, &b, 1);
      ++bytesRead;
    }
    return crc;
  }
  while (bytesRead < n) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(n - bytesRead, kStreamBlock));
    const ssize_t got = ReadSome(fd, buf.get(), want);
    if (got <= 0) break;
    crc = Crc16Update(crc, buf.get(), static_cast<size_t>(got));
    bytesRead += got;
  }
  return crc;
}

uint16_t Crc16OfStream(int fd, int64_t n) {
  int64_t bytesRead;
  return Crc16OfStream(fd, n, bytesRead);
}

FileCrc Crc16OfFile(const std::string& path) {
  // O_NONBLOCK: a pipe of that name must not hang the caller; it is refused below. The descriptor
  // is only read from, so it closes silently.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.IsOpen()) return {};
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (st.st_size <= 0) return {FileCrcState::Empty};
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  int64_t bytesRead;
  const uint16_t crc = Crc16OfStream(fd.get(), st.st_size, bytesRead);
  // A file whose bytes cannot all be read counts as unreadable, never as checked.
  if (bytesRead != st.st_size) return {};
  return {FileCrcState::Read, st.st_size, crc};
}

}  // namespace plova
