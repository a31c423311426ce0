#include "platform/MappedFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/FileUtil.h"
#include "platform/UniqueFd.h"
#include "support/TempDir.h"

namespace plova {
namespace {

// The bytes come in order, a window at a time, from any offset; a file cut short under the
// mapping is a failed read, not the end of the program.
TEST(MappedFile, BytesInOrderAndAFileCutShortIsAFailedRead) {
  test::TempDir tmp;
  const std::string path = tmp / "data.bin";
  const std::vector<uint8_t> data = test::PatternBytes((3 << 20) + 777, 5);
  test::WriteFile(path, data);
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(fd.IsOpen());

  std::vector<uint8_t> seen;
  size_t largest = 0;
  const int64_t offset = 4097;
  ASSERT_TRUE(VisitMappedBytes(fd.get(), offset, static_cast<int64_t>(data.size()) - offset, 1 << 20,
                               [&](const uint8_t* p, size_t n) {
                                 seen.insert(seen.end(), p, p + n);
                                 largest = std::max(largest, n);
                                 return true;
                               }));
  EXPECT_TRUE(seen == std::vector<uint8_t>(data.begin() + offset, data.end()));
  EXPECT_LE(largest, size_t{1} << 20);

  // Told to stop: false, after the first window.
  int windows = 0;
  EXPECT_FALSE(VisitMappedBytes(fd.get(), 0, static_cast<int64_t>(data.size()), 1 << 20,
                                [&](const uint8_t*, size_t) { return ++windows < 1; }));
  EXPECT_EQ(windows, 1);

  // Cut short while its first window is read: the bytes past the new end fault.
  uint32_t sum = 0;
  EXPECT_FALSE(VisitMappedBytes(fd.get(), 0, static_cast<int64_t>(data.size()), 2 << 20,
                                [&](const uint8_t* p, size_t n) {
                                  EXPECT_EQ(ftruncate(fd.get(), 4096), 0);
                                  for (size_t i = 0; i < n; i += 4096) sum += p[i];
                                  return true;
                                }));
  // And the next walk over what is left works as before.
  EXPECT_TRUE(VisitMappedBytes(fd.get(), 0, 4096, 1 << 20, [](const uint8_t*, size_t) { return true; }));
  (void)sum;
}

// A reservation never changes what the file holds: its length stays until the writes come.
TEST(ReserveRoomAhead, TheLengthStays) {
  test::TempDir tmp;
  const std::string path = tmp / "room.bin";
  test::WriteFile(path, std::string(100, 'x'));
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(fd.IsOpen());
  ReserveRoomAhead(fd.get(), 8 << 20);
  struct stat st;
  ASSERT_EQ(fstat(fd.get(), &st), 0);
  EXPECT_EQ(st.st_size, 100);
}

}  // namespace
}  // namespace plova
