#pragma once
// ScrambleStream for one piece, taken in blocks: a piece's data can be unscrambled a block at a
// time with exactly the bytes ScrambleStream gives over the whole piece. Kinds 0 and 1 restart
// their fixed-key stream for every piece (kind 1 at key index pieceLength mod 30); kind 2 runs
// on the set random stream, which continues across pieces by itself.
#include <cstddef>
#include <cstdint>

#include "format/SetRandom.h"

namespace plova {

class PieceKeystream {
 public:
  // Starts the keystream of one piece of pieceLength bytes: kind and startByte as ScrambleStream
  // takes them. Kinds outside 0..2 leave every byte unchanged.
  PieceKeystream(int kind, uint8_t startByte, int64_t pieceLength, SetRandom& rng);

  // Applies the next len bytes of the piece's keystream to buf. Successive calls over the
  // blocks of a piece equal one ScrambleStream call over the whole piece.
  void Apply(uint8_t* buf, size_t len);

  // Bytes of the piece the keystream has gone over so far.
  int64_t Position() const { return position_; }

 private:
  int kind_;
  const uint8_t* key_ = nullptr;
  size_t keyLen_ = 0;
  size_t j_ = 0;         // key index of the next byte
  uint8_t k_ = 0;        // keystream byte of the next byte
  uint8_t turnXor_ = 0;  // what one whole turn of the key does to k
  int64_t position_ = 0;
  SetRandom& rng_;
};

}  // namespace plova
