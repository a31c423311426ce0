#include "format/SetRandom.h"

#include <algorithm>

#include "format/KeystreamXor.h"
#include "platform/Paths.h"

namespace plova {

namespace {

constexpr int N = SetRandom::WordCount;
constexpr int M = SetRandom::Lag;

// One refresh of the words. The lag of 32 lets the ascending pass run in blocks of 32 whose
// sources (the block before) are already final, so each block vectorises.
void RefreshWords(uint32_t* x) {
  {
    uint32_t* __restrict dst = x;
    const uint32_t* __restrict src = x + (N - M);
    for (int k = 0; k < M; ++k) dst[k] ^= src[k];
  }
  int base = M;
  for (; base + M <= N; base += M) {
    uint32_t* __restrict dst = x + base;
    const uint32_t* __restrict src = x + base - M;
    for (int k = 0; k < M; ++k) dst[k] ^= src[k];
  }
  for (int i = base; i < N; ++i) x[i] ^= x[i - M];
}

// The same refresh over the keystream bytes, 32 at a time; y has room for 23 bytes beyond the
// 521, which the last block fills with values nothing reads. Every source lies 32 bytes behind
// its target, so it is final when read.
[[gnu::always_inline]] inline void RefreshLanes(uint8_t* y) {
  keystream_detail::Xor32(y, y, y + (N - M));
  for (int i = M; i < N; i += M) keystream_detail::Xor32(y + i, y + i, y + i - M);
}

// The body of SetRandom::XorStream over the keystream bytes, built once for the baseline CPU and
// once for AVX2.
[[gnu::always_inline]] inline void LaneStream(uint8_t* lanes, int& pos, int64_t& behind, uint8_t* buf,
                                              size_t len) {
  while (len > 0) {
    int start = pos + 1;
    if (start >= N) {
      RefreshLanes(lanes);
      ++behind;
      start = 0;
    }
    const size_t take = std::min(len, static_cast<size_t>(N - start));
    keystream_detail::XorBytes(buf, lanes + start, take);
    buf += take;
    len -= take;
    pos = start + static_cast<int>(take) - 1;
  }
}

[[gnu::always_inline]] inline void SkipLanes(uint8_t* lanes, int64_t refreshes) {
  for (int64_t r = 0; r < refreshes; ++r) RefreshLanes(lanes);
}

void LaneStreamBaseline(uint8_t* lanes, int& pos, int64_t& behind, uint8_t* buf, size_t len) {
  LaneStream(lanes, pos, behind, buf, len);
}
void SkipLanesBaseline(uint8_t* lanes, int64_t refreshes) { SkipLanes(lanes, refreshes); }

#ifdef PLOVA_KEYSTREAM_AVX2
[[gnu::target("avx2")]] void LaneStreamAvx2(uint8_t* lanes, int& pos, int64_t& behind, uint8_t* buf,
                                            size_t len) {
  LaneStream(lanes, pos, behind, buf, len);
}
[[gnu::target("avx2")]] void SkipLanesAvx2(uint8_t* lanes, int64_t refreshes) { SkipLanes(lanes, refreshes); }
#endif

}  // namespace

SetRandom::SetRandom() { InitRandom(0, 0); }

void SetRandom::InitRandom(uint32_t seed, int extra) {
  uint32_t u = 0;
  uint32_t s = seed;
  for (int i = 0; i <= 16; ++i) {
    for (int b = 0; b < 32; ++b) {
      s = s * 1566083941u + 1u;
      u = (u >> 1) | (s & 0x80000000u);
    }
    x_[i] = u;
  }
  x_[16] = (x_[0] >> 9) ^ x_[15];
  for (int i = 17; i < N; ++i) x_[i] = (x_[i - 16] >> 9) ^ x_[i - 1];
  for (int r = 0; r < 4; ++r) RefreshWords(x_.data());
  for (int r = 0; r < extra; ++r) RefreshWords(x_.data());
  wordsBehind_ = 0;
  lanesValid_ = false;
  pos_ = N - 1;
}

void SetRandom::SyncWords() {
  for (; wordsBehind_ > 0; --wordsBehind_) RefreshWords(x_.data());
}

void SetRandom::SyncLanes() {
  if (lanesValid_) return;
  for (int i = 0; i < N; ++i) lanes_[i] = static_cast<uint8_t>(x_[i] >> 21);
  lanesValid_ = true;
}

void SetRandom::RefreshRandom() {
  SyncWords();
  RefreshWords(x_.data());
  lanesValid_ = false;
}

uint32_t SetRandom::NextRandom() {
  SyncWords();
  if (++pos_ >= N) {
    RefreshWords(x_.data());
    lanesValid_ = false;
    pos_ = 0;
  }
  return x_[pos_];
}

void SetRandom::SkipRandom(int64_t n) {
  if (n <= 0) return;
  const int64_t left = N - 1 - pos_;  // words still unread in the current block
  if (n <= left) {
    pos_ += static_cast<int>(n);
    return;
  }
  n -= left;  // 1 or more words, each block of 521 begins with a refresh
  const int64_t refreshes = (n - 1) / N + 1;
  SyncLanes();
#ifdef PLOVA_KEYSTREAM_AVX2
  if (keystream_detail::HasAvx2()) {
    SkipLanesAvx2(lanes_.data(), refreshes);
  } else {
    SkipLanesBaseline(lanes_.data(), refreshes);
  }
#else
  SkipLanesBaseline(lanes_.data(), refreshes);
#endif
  wordsBehind_ += refreshes;
  pos_ = static_cast<int>(n - (refreshes - 1) * N) - 1;
}

void SetRandom::XorStream(uint8_t* buf, size_t len) {
  if (len == 0) return;
  SyncLanes();
#ifdef PLOVA_KEYSTREAM_AVX2
  if (keystream_detail::HasAvx2()) {
    LaneStreamAvx2(lanes_.data(), pos_, wordsBehind_, buf, len);
    return;
  }
#endif
  LaneStreamBaseline(lanes_.data(), pos_, wordsBehind_, buf, len);
}

std::string SeedNamePart(const std::string& sourcePathOrName) {
  std::string text = sourcePathOrName.substr(0, sourcePathOrName.find('\0'));
  // A POSIX path's "/" always separates; stored names from either platform never hold one.
  const size_t slash = text.rfind('/');
  if (slash != std::string::npos) text.erase(0, slash + 1);
  return StoredNamePart(text);
}

void SeedSetStream(SetRandom& rng, const KpxHeader& h, const std::string& sourcePathOrName,
                   uint16_t passwordKey) {
  const std::string name = SeedNamePart(sourcePathOrName);
  const uint32_t sum = h.sourceAttr + static_cast<uint32_t>(h.sourceTime) +
                       static_cast<uint32_t>(h.sourceSize) + static_cast<uint32_t>(h.pieceCount);
  const uint32_t seed = ~(sum ^ static_cast<uint32_t>(passwordKey));
  const int extra = name.empty() ? 0 : static_cast<int>((name.size() ^ static_cast<uint8_t>(name[0])) & 0xFF);
  rng.InitRandom(seed, extra);
}

}  // namespace plova
