#pragma once
// The set random generator: the keystream of scramble method 3. It is the generalised feedback
// shift register for the trinomial x^521 + x^32 + 1 over 521 32-bit words, its state filled by
// the linear congruential recurrence s = s * 1566083941 + 1 (mod 2^32). Every writer and reader
// of a set must draw exactly the same words in the same order, so nothing here may change.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/Kpx.h"

namespace plova {

class SetRandom {
 public:
  static constexpr int WordCount = 521;
  static constexpr int Lag = 32;

  // Starts seeded as InitRandom(0, 0).
  SetRandom();

  // Fills the state from seed, refreshes it 4 + extra times (extra below 0 counts as 0) and sets
  // the position so that the next NextRandom refreshes once more and returns the new x[0].
  void InitRandom(uint32_t seed, int extra);

  // Regenerates all 521 words: x[i] ^= x[i + 489] for i < 32, then x[i] ^= x[i - 32] upwards.
  void RefreshRandom();

  // The next word of the stream.
  uint32_t NextRandom();

  // Draws and discards n words (n <= 0: nothing), refreshing whole blocks without visiting words.
  void SkipRandom(int64_t n);

  // XORs each byte of buf with (NextRandom() >> 21) & 0xFF, in order, drawing a block of words
  // at a time. Equal to the per-byte loop in every state and for every length.
  void XorStream(uint8_t* buf, size_t len);

  // The state, for tests and diagnostics.
  const std::array<uint32_t, WordCount>& Words() {
    SyncWords();
    return x_;
  }
  int Position() const { return pos_; }

 private:
  // The refresh is a pure XOR of words, so each bit position evolves on its own. The keystream
  // needs only bits 21..28; XorStream and SkipRandom refresh just those (one byte per word, a
  // quarter of the work) and the full words catch up when a caller next needs them.
  void SyncWords();
  void SyncLanes();

  std::array<uint32_t, WordCount> x_{};
  // (x_ >> 21) & 0xFF, possibly refreshed ahead of x_; padded to whole 32-byte blocks.
  std::array<uint8_t, (WordCount + Lag - 1) / Lag * Lag> lanes_{};
  int64_t wordsBehind_ = 0;  // refreshes applied to lanes_ but not yet to x_
  bool lanesValid_ = false;
  int pos_ = WordCount - 1;  // index of the word drawn last
};

// The part of a source path or stored source name that seeds a set: the bytes after the last
// "/", "\" or ":", stopping at a zero byte. In a text that is not valid UTF-8 (a Big5 name from
// a set made on Windows) the second byte of a double-byte character is never taken for a
// separator.
std::string SeedNamePart(const std::string& sourcePathOrName);

// Seeds rng for one set: sum = sourceAttr + sourceTime + sourceSize + pieceCount (32-bit, wrapping;
// of a large set's 64-bit sourceSize its low 32 bits, so today's sets seed as they always did),
// seed = ~(sum ^ passwordKey), extra = (name length ^ first name byte) & 0xFF (0 for an empty
// name), then InitRandom(seed, extra). The name is SeedNamePart(sourcePathOrName), so the split
// (passing the source's path) and a reader (passing the stored sourceName) seed alike.
void SeedSetStream(SetRandom& rng, const KpxHeader& h, const std::string& sourcePathOrName,
                   uint16_t passwordKey);

}  // namespace plova
