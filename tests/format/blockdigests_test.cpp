// The digests of a file by block: the block size chosen for a file's size, the digests against
// each block hashed alone, a file read while it is still being written, and reads that fail.
#include "format/BlockDigests.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::PatternBytes;
using test::TempDir;
using test::WriteFile;

constexpr int64_t MiB = int64_t{1} << 20;

std::vector<Sha256Digest> SlicesOf(const std::vector<uint8_t>& data, size_t blockSize) {
  std::vector<Sha256Digest> digests;
  for (size_t at = 0; at < data.size(); at += blockSize) {
    Sha256Stream s;
    s.Update(data.data() + at, std::min(blockSize, data.size() - at));
    digests.push_back(s.Final());
  }
  return digests;
}

TEST(BlockDigestsTest, TheBlockSizeDoublesToKeepTheListShort) {
  const struct {
    int64_t size, blockSize, count;
  } cases[] = {
      {0, 16 * MiB, 0},
      {1, 16 * MiB, 1},
      {16 * MiB, 16 * MiB, 1},
      {16 * MiB + 1, 16 * MiB, 2},
      {16384 * 16 * MiB, 16 * MiB, 16384},
      {16384 * 16 * MiB + 1, 32 * MiB, 8193},
      {int64_t{20} << 40, 2048 * MiB, 10240},  // beyond the largest set
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DigestBlockSize(c.size), c.blockSize) << c.size;
    EXPECT_EQ(DigestBlockCount(c.size, c.blockSize), c.count) << c.size;
    EXPECT_TRUE(IsDigestBlockSize(c.blockSize));
  }
  for (int64_t bad : {int64_t{0}, int64_t{-65536}, int64_t{32768}, int64_t{65537}, int64_t{3} << 20, int64_t{2} << 40})
    EXPECT_FALSE(IsDigestBlockSize(bad)) << bad;
  EXPECT_TRUE(IsDigestBlockSize(int64_t{64} << 10));
  EXPECT_TRUE(IsDigestBlockSize(int64_t{1} << 40));
}

// Each block's digest is that block's alone, whatever the threads and however the size falls on
// the blocks (the last one shorter, or none at all). A block larger than a thread's buffer is read
// in parts.
TEST(BlockDigestsTest, EveryBlockIsHashedAlone) {
  TempDir tmp;
  const int64_t block = 64 << 10;
  for (const int64_t size : {int64_t{0}, int64_t{1}, block - 1, block, block + 1, 5 * block + 7}) {
    const std::vector<uint8_t> data = PatternBytes(static_cast<size_t>(size), 3);
    WriteFile(tmp / "f", data);
    const UniqueFd fd(::open((tmp / "f").c_str(), O_RDONLY | O_CLOEXEC));
    for (int threads : {1, 3}) {
      BlockDigester digester(fd.get(), size, block, threads, size);
      EXPECT_EQ(digester.Finish(), SlicesOf(data, static_cast<size_t>(block))) << size << " " << threads;
    }
  }
  const std::vector<uint8_t> large = PatternBytes(static_cast<size_t>(3 * MiB + 5), 4);
  WriteFile(tmp / "large", large);
  const UniqueFd fd(::open((tmp / "large").c_str(), O_RDONLY | O_CLOEXEC));
  BlockDigester digester(fd.get(), 3 * MiB + 5, 2 * MiB, 2, 3 * MiB + 5);
  EXPECT_EQ(digester.Finish(), SlicesOf(large, 2 * MiB));
}

// A file still being written: its threads read only what is marked final, and wait for the rest.
TEST(BlockDigestsTest, AGrowingFileIsReadAsItIsWritten) {
  TempDir tmp;
  const int64_t block = 64 << 10;
  const std::vector<uint8_t> data = PatternBytes(static_cast<size_t>(7 * block + 100), 6);
  const UniqueFd fd(::open((tmp / "out").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  ASSERT_TRUE(fd.IsOpen());
  // Room for the whole file from the start, as a join reserves it: what lies past the mark is not
  // the data yet and must not be hashed.
  ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(data.size())), 0);
  BlockDigester digester(fd.get(), static_cast<int64_t>(data.size()), block, 3, 0);
  for (size_t at = 0; at < data.size(); at += 10000) {
    const size_t n = std::min<size_t>(10000, data.size() - at);
    ASSERT_EQ(::pwrite(fd.get(), data.data() + at, n, static_cast<off_t>(at)), static_cast<ssize_t>(n));
    digester.Available(static_cast<int64_t>(at + n));
    digester.Available(static_cast<int64_t>(at));  // an earlier mark changes nothing
  }
  EXPECT_EQ(digester.Finish(), SlicesOf(data, static_cast<size_t>(block)));
}

TEST(BlockDigestsTest, AFileShorterThanItsSizeOrUnreadableGivesNone) {
  TempDir tmp;
  WriteFile(tmp / "short", PatternBytes(1000, 1));
  const UniqueFd fd(::open((tmp / "short").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(BlockDigester(fd.get(), 200000, 64 << 10, 2, 200000).Finish(), std::nullopt);
  const UniqueFd writeOnly(::open((tmp / "short").c_str(), O_WRONLY | O_CLOEXEC));
  EXPECT_EQ(BlockDigester(writeOnly.get(), 1000, 64 << 10, 1, 1000).Finish(), std::nullopt);
  EXPECT_EQ(BlockDigester(-1, 1000, 64 << 10, 1, 1000).Finish(), std::nullopt);
  // Left without Finish while its threads wait for data that never comes: it stops them.
  { BlockDigester waiting(fd.get(), 1000, 64 << 10, 2, 0); }
}

}  // namespace
}  // namespace plova
