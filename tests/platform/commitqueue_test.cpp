#include "platform/CommitQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/FileUtil.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;

SafeOutput Written(const std::string& path) {
  SafeOutput out;
  EXPECT_TRUE(out.Create(path, "split"));
  EXPECT_TRUE(WriteAll(out.fd(), path.data(), path.size()));
  return out;
}

TEST(CommitQueue, OutputsTakeTheirNamesInOrderUpToTheFirstFailure) {
  test::TempDir dir;
  {
    CommitQueue queue(1);  // every Add waits for the one before
    for (int i = 0; i < 20; ++i) queue.Add(Written(dir / ("p" + std::to_string(i))));
    EXPECT_TRUE(queue.Drain());
    EXPECT_EQ(queue.Committed(), 20u);
  }
  EXPECT_EQ(test::NamesIn(dir.path()).size(), 20u);
  EXPECT_EQ(test::ReadTextFile(dir / "p7"), dir / "p7");

  test::TempDir bad;
  {
    CommitQueue queue;
    queue.Add(Written(bad / "a"));
    SafeOutput b = Written(bad / "b");
    // A folder that takes b's name meanwhile makes its rename fail.
    fs::create_directories(bad / "b/inside");
    queue.Add(std::move(b));
    queue.Add(Written(bad / "c"));
    EXPECT_FALSE(queue.Drain());
    EXPECT_EQ(queue.Committed(), 1u);
    EXPECT_EQ(queue.FirstFailure(), bad / "b");
    queue.Add(Written(bad / "d"));
  }  // the end commits nothing more after a failure, and leaves no temporary
  EXPECT_EQ(test::NamesIn(bad.path()), (std::set<std::string>{"a", "b"}));
  EXPECT_TRUE(fs::is_directory(bad / "b"));
}

}  // namespace
}  // namespace plova
