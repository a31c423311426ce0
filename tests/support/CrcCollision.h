#pragma once
// A file damaged so that its CRC-16 still matches: what the CRC lets through and the SHA-256
// list must catch.
#include <cstdint>
#include <string>
#include <vector>

#include "format/Crc16.h"
#include "support/TempDir.h"

namespace plova::test {

// Changes a byte of the file at path and chooses its last two bytes so that its CRC-16 stays as
// it was. False when the file is too short.
inline bool CollideCrc(const std::string& path) {
  BuildCrcTable();
  std::vector<uint8_t> bytes = ReadFile(path);
  if (bytes.size() < 110) return false;
  const uint16_t crc = Crc16(bytes.data(), bytes.size());
  bytes[100] ^= 0x5A;
  const size_t n = bytes.size();
  const uint16_t prefix = Crc16Update(Crc16Init, bytes.data(), n - 2);
  for (unsigned v = 0; v < 65536; ++v) {
    const uint8_t tail[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    if (Crc16Update(prefix, tail, 2) == crc) {
      bytes[n - 2] = tail[0];
      bytes[n - 1] = tail[1];
      WriteFile(path, bytes);
      return true;
    }
  }
  return false;
}

}  // namespace plova::test
