#pragma once
// XOR keystreams over piece data, the embedded index and the legacy password record. They hide
// bytes from casual inspection only: this is not encryption. The keys are fixed format constants
// that every writer and reader shares, so they stay built in and must never change. Each
// keystream is its own inverse: applying it twice with the same parameters restores the data.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/SetRandom.h"

namespace plova {

class RuntimeRandom;

// Key A (scramble method 1): "KPXSCRAMBLE" and its terminating zero as the 12th byte.
inline constexpr std::array<uint8_t, 12> KeyA = {'K', 'P', 'X', 'S', 'C', 'R', 'A', 'M', 'B', 'L', 'E', 0x00};

// Key B (scramble method 2): Shift-JIS "断片の中身を混ぜて見えなくする", 15 double-byte
// characters, no terminator.
inline constexpr std::array<uint8_t, 30> KeyB = {0x92, 0x66, 0x95, 0xD0, 0x82, 0xCC, 0x92, 0x86, 0x90, 0x67,
                                                 0x82, 0xF0, 0x8D, 0xAC, 0x82, 0xBA, 0x82, 0xC4, 0x8C, 0xA9,
                                                 0x82, 0xA6, 0x82, 0xC8, 0x82, 0xAD, 0x82, 0xB7, 0x82, 0xE9};

// Key C (embedded index): Shift-JIS "索引用の鍵", 5 double-byte characters and the
// terminating zero as the 11th byte.
inline constexpr std::array<uint8_t, 11> KeyC = {0x8D, 0xF5, 0x88, 0xF8, 0x97, 0x70,
                                                 0x82, 0xCC, 0x8C, 0xAE, 0x00};

// Key D (legacy password record): Shift-JIS "合言葉を隠す為の鍵", 9 double-byte characters
// and the terminating zero as the 19th byte.
inline constexpr std::array<uint8_t, 19> KeyD = {0x8D, 0x87, 0x8C, 0xBE, 0x97, 0x74, 0x82, 0xF0, 0x89, 0x42,
                                                 0x82, 0xB7, 0x88, 0xD7, 0x82, 0xCC, 0x8C, 0xAE, 0x00};

// The fixed-key keystream all four keys share. For each byte in order: byte ^= k; then
// k ^= (key[j] - d) mod 256; j = (j + 1) mod keyLen. j must be below keyLen.
void FixedKeystream(uint8_t* buf, size_t len, const uint8_t* key, size_t keyLen, uint8_t d, size_t j,
                    uint8_t k);

// Scrambles (or unscrambles) one piece's data in place. kind 0: key A from index 0; kind 1:
// key B from index len mod 30; both start with startByte (the low byte of pieceCount). kind 2:
// the set random stream, one word of rng per byte (startByte is ignored). Any other kind leaves
// the buffer unchanged.
void ScrambleStream(uint8_t* buf, size_t len, int kind, uint8_t startByte, SetRandom& rng);

// Scrambles an embedded index in place with key C, starting with the low byte of len.
void ScrambleIndex(uint8_t* buf, size_t len);

// The first count bytes of ScrambleIndex over an index of indexLength bytes, so that the head
// of an embedded index can be checked before the whole of it is read.
void ScrambleIndexPrefix(uint8_t* buf, size_t count, size_t indexLength);

// Masks (or unmasks) a legacy password record in place with key D. start >= 0: its low byte is
// the start byte; start < 0: the start byte is rng.Next() mod 256. Returns the start byte used.
uint8_t MaskPassword(uint8_t* buf, size_t len, int start, RuntimeRandom& rng);

// The password of a legacy record: its masked bytes unmasked from the stored start byte.
std::string UnmaskLegacyPassword(const std::string& masked, uint8_t maskStart);

}  // namespace plova
