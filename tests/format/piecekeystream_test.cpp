#include "format/PieceKeystream.h"

#include <gtest/gtest.h>

#include <vector>

#include "format/Keystream.h"
#include "support/TempDir.h"

namespace plova {
namespace {

// Block-wise unscrambling must give exactly the bytes of one ScrambleStream call over the whole
// piece, for every kind, whatever the block cuts (odd sizes, sizes around the key lengths and
// the bulk path's pattern length).
TEST(PieceKeystream, BlocksEqualWholeBuffer) {
  const std::vector<size_t> lengths = {0, 1, 11, 12, 13, 29, 30, 31, 59, 60, 61, 4095, 4096, 10007, 100000};
  const std::vector<std::vector<size_t>> cuts = {{1}, {7}, {12}, {30}, {4096}, {3, 5000, 1, 24}};
  for (int kind : {0, 1, 2, 5}) {
    for (size_t length : lengths) {
      for (const auto& blocks : cuts) {
        const std::vector<uint8_t> data = test::PatternBytes(length, static_cast<uint32_t>(length + 3));
        std::vector<uint8_t> whole = data;
        SetRandom rngWhole;
        rngWhole.InitRandom(1234, 3);
        ScrambleStream(whole.data(), whole.size(), kind, 0x9C, rngWhole);

        std::vector<uint8_t> pieces = data;
        SetRandom rngBlocks;
        rngBlocks.InitRandom(1234, 3);
        PieceKeystream keystream(kind, 0x9C, static_cast<int64_t>(length), rngBlocks);
        size_t at = 0;
        for (size_t b = 0; at < length; ++b) {
          const size_t n = std::min(blocks[b % blocks.size()], length - at);
          keystream.Apply(pieces.data() + at, n);
          at += n;
        }
        ASSERT_EQ(pieces, whole) << "kind " << kind << " length " << length;
        EXPECT_EQ(keystream.Position(), static_cast<int64_t>(length));
        // Both generators stand at the same place afterwards: the next piece stays aligned.
        EXPECT_EQ(rngBlocks.NextRandom(), rngWhole.NextRandom());
      }
    }
  }
}

}  // namespace
}  // namespace plova
