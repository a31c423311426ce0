/*
 * Checks the owner of a file descriptor through closing, moving, resetting and releasing. The
 * tests keep the plain number aside and ask the kernel about it, which is valid as long as nothing
 * else is opened after the close, since a freed number is handed out again.
 */
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace plova {
namespace {

bool IsOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int OpenNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, CloseReportsAFailedClose) {
  UniqueFd fd(OpenNull());
  ASSERT_TRUE(fd.IsOpen());
  ASSERT_EQ(::close(fd.get()), 0);  // closed behind the owner's back
  // The number is no longer open, so close() fails with EBADF, and the owner must pass that on.
  EXPECT_FALSE(fd.Close());
  EXPECT_FALSE(fd.IsOpen()) << "given up even so";
  EXPECT_TRUE(fd.Close()) << "nothing held";

  UniqueFd good(OpenNull());
  const int n = good.get();
  EXPECT_TRUE(good.Close());
  EXPECT_FALSE(IsOpenDescriptor(n));
}

TEST(UniqueFd, OwnershipMovesReleasesAndEndsWithTheOwner) {
  int n = -1;
  {
    UniqueFd a(OpenNull());
    n = a.get();
    UniqueFd b(std::move(a));
    EXPECT_EQ(a.get(), -1);
    EXPECT_EQ(b.get(), n);

    UniqueFd c(OpenNull());
    const int replaced = c.get();
    c = std::move(b);
    EXPECT_EQ(c.get(), n);
    EXPECT_FALSE(IsOpenDescriptor(replaced)) << "the descriptor moved over is closed";

    // Closing the old descriptor without comparing first would leave the owner holding a dead
    // number.
    c.Reset(n);
    EXPECT_TRUE(IsOpenDescriptor(n)) << "taking the one already held keeps it";
  }
  EXPECT_FALSE(IsOpenDescriptor(n)) << "the destructor closes";

  UniqueFd d(OpenNull());
  n = d.Release();
  EXPECT_FALSE(d.IsOpen());
  d.Reset();
  EXPECT_TRUE(IsOpenDescriptor(n)) << "released, not closed";
  EXPECT_EQ(::close(n), 0);
}

}  // namespace
}  // namespace plova
