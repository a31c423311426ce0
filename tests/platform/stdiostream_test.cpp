/*
 * Checks a stdio stream opened on a duplicate of a descriptor: the text reaches the file, closing
 * the stream leaves the original open, and failures show in the return values. A leaked copy is
 * found by comparing the lowest free descriptor number before and after a failed open.
 */
#include "platform/StdioStream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/UniqueFd.h"
#include "support/TempDir.h"

namespace plova {
namespace {

// The number the next new descriptor gets: a copy that was not closed holds on to it.
int LowestFreeDescriptor() {
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(probe);
  return probe;
}

TEST(StdioStream, WritesThroughACopyAndLeavesTheOriginalOpen) {
  test::TempDir dir;
  const UniqueFd fd(::open((dir / "out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(fd.IsOpen());
  StdioStream stream;
  ASSERT_TRUE(stream.OpenOnCopyOf(fd.get(), "wb"));
  EXPECT_NE(::fileno(stream.get()), fd.get());
  // A plain dup() clears the close-on-exec flag, so the copy has to be given it anew.
  EXPECT_TRUE(::fcntl(::fileno(stream.get()), F_GETFD) & FD_CLOEXEC);
  EXPECT_GE(std::fputs("abc", stream.get()), 0);
  EXPECT_TRUE(stream.Close());
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_TRUE(stream.Close()) << "nothing held";
  EXPECT_EQ(test::ReadTextFile(dir / "out"), "abc");
  EXPECT_NE(::fcntl(fd.get(), F_GETFD), -1) << "the original stays with its owner";
}

TEST(StdioStream, FailuresAreReported) {
  StdioStream stream;
  EXPECT_FALSE(stream.OpenOnCopyOf(-1, "wb"));
  const UniqueFd readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // Taken once readOnly is open, so that a difference later can only come from the failed open.
  const int next = LowestFreeDescriptor();
  EXPECT_FALSE(stream.OpenOnCopyOf(readOnly.get(), "wb")) << "a mode the descriptor does not allow";
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(LowestFreeDescriptor(), next) << "the copy is closed again";

  // Buffered bytes that cannot be written make the close fail.
  const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.IsOpen());
  ASSERT_TRUE(stream.OpenOnCopyOf(full.get(), "wb"));
  // Three bytes fit in the stdio buffer, so the device's error does not surface until the close
  // flushes them.
  EXPECT_GE(std::fputs("abc", stream.get()), 0);
  EXPECT_FALSE(stream.Close());
}

}  // namespace
}  // namespace plova
