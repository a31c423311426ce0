#include "platform/SpaceReserver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/UniqueFd.h"
#include "support/TempDir.h"

namespace plova {
namespace {

TEST(SpaceReserver, ReservesRoomButKeepsTheLength) {
  test::TempDir dir;
  UniqueFd a(::open((dir / "a").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  UniqueFd b(::open((dir / "b").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(a.IsOpen() && b.IsOpen());
  ASSERT_EQ(::write(a.get(), "xyz", 3), 3);
  {
    SpaceReserver reserver;
    reserver.Reserve(a.get(), 4 << 20);
    reserver.Reserve(b.get(), 1 << 20);  // waits for the first
    reserver.Wait();
    struct stat st;
    ASSERT_EQ(::fstat(a.get(), &st), 0);
    EXPECT_EQ(st.st_size, 3) << "a file cut short must still show as short";
    // Where the file system reserves at all, the room is taken.
    if (::fallocate(b.get(), FALLOC_FL_KEEP_SIZE, 0, 4096) == 0) {
      EXPECT_GE(st.st_blocks * 512, 4 << 20);
    }
    reserver.Reserve(a.get(), 8 << 20);
  }  // the end waits for the reservation under way
  EXPECT_TRUE(a.Close());
  EXPECT_TRUE(b.Close());
}

}  // namespace
}  // namespace plova
