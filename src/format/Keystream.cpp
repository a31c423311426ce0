#include "format/Keystream.h"

#include <algorithm>

#include "format/KeystreamXor.h"
#include "format/PiecePlanning.h"

namespace plova {

namespace {

constexpr uint8_t PieceOffset = 0x41;
constexpr uint8_t PasswordOffset = 0x42;

// The largest key is 30 bytes; its keystream repeats after at most 60.
constexpr size_t MaxPeriod = 60;
constexpr size_t PatternBytes = 2048;  // cut down to whole periods when used

// buf ^= the pattern repeated; patternLen is a whole number of keystream periods.
[[gnu::always_inline]] inline void XorRepeated(uint8_t* buf, size_t len, const uint8_t* pattern,
                                               size_t patternLen) {
  size_t done = 0;
  for (; done + patternLen <= len; done += patternLen) {
    keystream_detail::XorBytes(buf + done, pattern, patternLen);
  }
  keystream_detail::XorBytes(buf + done, pattern, len - done);
}

void XorRepeatedBaseline(uint8_t* buf, size_t len, const uint8_t* pattern, size_t patternLen) {
  XorRepeated(buf, len, pattern, patternLen);
}

#ifdef PLOVA_KEYSTREAM_AVX2
[[gnu::target("avx2")]] void XorRepeatedAvx2(uint8_t* buf, size_t len, const uint8_t* pattern,
                                             size_t patternLen) {
  XorRepeated(buf, len, pattern, patternLen);
}
#endif

}  // namespace

void FixedKeystream(uint8_t* buf, size_t len, const uint8_t* key, size_t keyLen, uint8_t d, size_t j,
                    uint8_t k) {
  if (keyLen == 0) return;
  // After one full turn of the key, k has been XORed with every key byte once, so the keystream
  // repeats after two turns. Long buffers are XORed with a prebuilt run of whole periods.
  const size_t period = 2 * keyLen;
  if (len < 2 * PatternBytes || period > MaxPeriod) {
    for (size_t i = 0; i < len; ++i) {
      buf[i] ^= k;
      k ^= static_cast<uint8_t>(key[j] - d);
      if (++j == keyLen) j = 0;
    }
    return;
  }
  uint8_t pattern[PatternBytes];
  const size_t patternLen = PatternBytes / period * period;
  for (size_t i = 0; i < patternLen; ++i) {
    pattern[i] = k;
    k ^= static_cast<uint8_t>(key[j] - d);
    if (++j == keyLen) j = 0;
  }
#ifdef PLOVA_KEYSTREAM_AVX2
  if (keystream_detail::HasAvx2()) {
    XorRepeatedAvx2(buf, len, pattern, patternLen);
    return;
  }
#endif
  XorRepeatedBaseline(buf, len, pattern, patternLen);
}

void ScrambleStream(uint8_t* buf, size_t len, int kind, uint8_t startByte, SetRandom& rng) {
  switch (kind) {
    case 0:
      FixedKeystream(buf, len, KeyA.data(), KeyA.size(), PieceOffset, 0, startByte);
      break;
    case 1:
      FixedKeystream(buf, len, KeyB.data(), KeyB.size(), PieceOffset, len % KeyB.size(), startByte);
      break;
    case 2:
      rng.XorStream(buf, len);
      break;
    default:
      break;
  }
}

void ScrambleIndex(uint8_t* buf, size_t len) { ScrambleIndexPrefix(buf, len, len); }

void ScrambleIndexPrefix(uint8_t* buf, size_t count, size_t indexLength) {
  FixedKeystream(buf, std::min(count, indexLength), KeyC.data(), KeyC.size(), PieceOffset, 0,
                 static_cast<uint8_t>(indexLength));
}

uint8_t MaskPassword(uint8_t* buf, size_t len, int start, RuntimeRandom& rng) {
  const uint8_t k = start < 0 ? static_cast<uint8_t>(rng.Next() % 256) : static_cast<uint8_t>(start);
  FixedKeystream(buf, len, KeyD.data(), KeyD.size(), PasswordOffset, 0, k);
  return k;
}

std::string UnmaskLegacyPassword(const std::string& masked, uint8_t maskStart) {
  std::string password = masked;
  RuntimeRandom unused(0);  // the start byte is given, nothing is drawn
  MaskPassword(reinterpret_cast<uint8_t*>(password.data()), password.size(), maskStart, unused);
  return password;
}

}  // namespace plova
