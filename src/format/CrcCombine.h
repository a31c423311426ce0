#pragma once
// Continuing a Crc16 over bytes whose own Crc16 is already known, without visiting them again:
// for unscrambled pieces, the SourceCrc a split writes and the whole-file CRC a join checks both
// follow from the pieces' own CRCs.
#include <cstdint>

namespace plova {

// The register after running Crc16 (polynomial 0x8408, reflected) over n zero bytes from crc.
uint16_t Crc16OverZeros(uint16_t crc, int64_t n);

// Crc16Update(crcA, B) for a block B of lengthB bytes whose Crc16 (from 0xFFFF) is crcB: the CRC
// update is linear in the register and the data, so the start value's part is carried through
// lengthB zero bytes and added.
uint16_t Crc16Combine(uint16_t crcA, uint16_t crcB, int64_t lengthB);

}  // namespace plova
