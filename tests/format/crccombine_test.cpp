/*
 * Checks that Crc16Combine joins the separately computed CRCs of two adjacent blocks, and that
 * Crc16OverZeros matches a run over real zero bytes.
 */
#include "format/CrcCombine.h"

#include <gtest/gtest.h>

#include "format/Crc16.h"
#include "support/TempDir.h"

namespace plova {
namespace {

// Against the CRC run over the bytes themselves, for empty, short and long second blocks.
TEST(Crc16Combine, EqualsContinuingTheCrc) {
  const std::vector<uint8_t> bytes = test::PatternBytes(300000, 21);
  for (size_t cut : {size_t{0}, size_t{1}, size_t{7}, size_t{4096}, size_t{299999}}) {
    for (size_t lengthB : {size_t{0}, size_t{1}, size_t{2}, size_t{31}, size_t{65536}, bytes.size() - cut}) {
      // A cut at 299999 leaves one byte of 300000, so second blocks of 2 bytes or more are skipped
      // there instead of reading past the end.
      if (cut + lengthB > bytes.size()) continue;
      const uint16_t a = Crc16(bytes.data(), cut);
      const uint16_t b = Crc16(bytes.data() + cut, lengthB);
      EXPECT_EQ(Crc16Combine(a, b, static_cast<int64_t>(lengthB)),
                Crc16Update(a, bytes.data() + cut, lengthB))
          << cut << " " << lengthB;
    }
  }
  const std::vector<uint8_t> zeros(100000, 0);
  EXPECT_EQ(Crc16OverZeros(0x1234, 100000), Crc16Update(0x1234, zeros.data(), zeros.size()));
}

}  // namespace
}  // namespace plova
