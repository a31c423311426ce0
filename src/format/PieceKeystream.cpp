#include "format/PieceKeystream.h"

#include "format/Keystream.h"

namespace plova {

namespace {

// The key offset of the piece keystreams (kinds 0 and 1).
constexpr uint8_t PieceKeyOffset = 0x41;

}  // namespace

PieceKeystream::PieceKeystream(int kind, uint8_t startByte, int64_t pieceLength, SetRandom& rng)
    : kind_(kind), k_(startByte), rng_(rng) {
  if (kind == 0) {
    key_ = KeyA.data();
    keyLen_ = KeyA.size();
    j_ = 0;
  } else if (kind == 1) {
    key_ = KeyB.data();
    keyLen_ = KeyB.size();
    // As ScrambleStream does with the piece's length (a size_t there).
    j_ = static_cast<size_t>(static_cast<uint64_t>(pieceLength) % keyLen_);
  }
  for (size_t i = 0; i < keyLen_; ++i) turnXor_ ^= static_cast<uint8_t>(key_[i] - PieceKeyOffset);
}

void PieceKeystream::Apply(uint8_t* buf, size_t len) {
  position_ += static_cast<int64_t>(len);
  if (kind_ == 2) {
    rng_.XorStream(buf, len);
    return;
  }
  if (keyLen_ == 0 || len == 0) return;
  FixedKeystream(buf, len, key_, keyLen_, PieceKeyOffset, j_, k_);
  // Where the stream stands after len bytes: every whole turn of the key XORs k with all key
  // bytes once, the rest with the bytes from j on.
  if ((len / keyLen_) % 2 == 1) k_ ^= turnXor_;
  for (size_t rest = len % keyLen_; rest > 0; --rest) {
    k_ ^= static_cast<uint8_t>(key_[j_] - PieceKeyOffset);
    if (++j_ == keyLen_) j_ = 0;
  }
}

}  // namespace plova
