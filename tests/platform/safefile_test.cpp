#include "platform/SafeFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/FileUtil.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
  const auto bytes = test::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(SafeOutput, TheFinalNameChangesOnlyAtTheCommit) {
  test::TempDir dir;
  const std::string target = dir / "out.bin";
  test::WriteFile(target, "old");
  {
    SafeOutput out;
    ASSERT_TRUE(out.Create(target, "join"));
    EXPECT_EQ(fs::path(out.TempPath()).parent_path(), fs::path(dir.path()));
    EXPECT_EQ(fs::path(out.TempPath()).filename().string().rfind(".plova-join-", 0), 0u);
    ASSERT_TRUE(WriteAll(out.fd(), "new bytes", 9));
    EXPECT_EQ(Text(target), "old");
    ASSERT_TRUE(out.Commit());
  }
  EXPECT_EQ(Text(target), "new bytes");
  EXPECT_EQ(test::NamesIn(dir.path()), std::set<std::string>{"out.bin"});

  // Abandoned, explicitly or by going out of scope: the old file stays, the temporary goes.
  for (bool explicitly : {true, false}) {
    SafeOutput out;
    ASSERT_TRUE(out.Create(target, "join"));
    ASSERT_TRUE(WriteAll(out.fd(), "x", 1));
    if (explicitly) out.Abandon();
  }
  EXPECT_EQ(Text(target), "new bytes");
  EXPECT_EQ(test::NamesIn(dir.path()), std::set<std::string>{"out.bin"});
}

// With the writing to the disk asked for on a thread of its own, the file still comes out whole,
// also after the output was moved mid-way, and an abandoned one still leaves nothing.
TEST(SafeOutput, WritebackAsideKeepsEveryByte) {
  test::TempDir dir;
  std::vector<uint8_t> block(64 << 10);
  std::vector<uint8_t> expected;
  for (bool commit : {true, false}) {
    SafeOutput out;
    ASSERT_TRUE(out.Create(dir / "out.bin", "join"));
    out.WriteBackAside();
    SafeOutput moved;
    for (int i = 0; i < 80; ++i) {
      std::fill(block.begin(), block.end(), static_cast<uint8_t>(i));
      SafeOutput& to = i < 40 ? out : moved;
      if (i == 40) moved = std::move(out);
      ASSERT_TRUE(WriteAll(to.fd(), block.data(), block.size()));
      to.Wrote(block.size());
      if (commit) expected.insert(expected.end(), block.begin(), block.end());
    }
    if (commit) {
      ASSERT_TRUE(moved.Commit());
    }
  }
  EXPECT_EQ(test::ReadFile(dir / "out.bin"), expected);
  EXPECT_EQ(test::NamesIn(dir.path()), std::set<std::string>{"out.bin"});
}

TEST(SafeOutput, ALinkIsReplacedNotWrittenThrough) {
  test::TempDir dir;
  test::WriteFile(dir / "elsewhere", "keep");
  fs::create_symlink(dir / "elsewhere", dir / "out.bin");
  SafeOutput out;
  ASSERT_TRUE(out.Create(dir / "out.bin", "split"));
  ASSERT_TRUE(out.Commit());
  EXPECT_FALSE(fs::is_symlink(dir / "out.bin"));
  EXPECT_EQ(Text(dir / "elsewhere"), "keep");
}

// A commit that cannot rename (a folder holds the name) fails and leaves no temporary.
// A folder in the way is never replaced: Create refuses it, and a commit onto one that appeared
// meanwhile fails and leaves no temporary.
TEST(SafeOutput, AFailedCommitLeavesNothing) {
  test::TempDir dir;
  fs::create_directories(dir / "taken/inside");
  SafeOutput refused;
  EXPECT_FALSE(refused.Create(dir / "taken", "join"));
  fs::remove_all(dir / "taken");
  SafeOutput out;
  ASSERT_TRUE(out.Create(dir / "out.bin", "join"));
  fs::create_directories(dir / "out.bin/inside");
  EXPECT_FALSE(out.Commit());
  EXPECT_TRUE(fs::is_directory(dir / "out.bin/inside"));
  EXPECT_EQ(test::NamesIn(dir.path()), std::set<std::string>{"out.bin"});
  EXPECT_FALSE(out.Create(dir / "missing/out.bin", "join"));
}

// What a killed run leaves is removed by the next run of the same job; a temporary in use, other
// jobs' temporaries and anything that is not a plain file are left alone.
TEST(SafeOutput, StaleTemporariesOfTheSameJobAreRemoved) {
  test::TempDir dir;
  test::WriteFile(dir / ".plova-join-0123456789abcdef", "stale");
  test::WriteFile(dir / ".plova-split-0123456789abcdef", "another job's");
  test::WriteFile(dir / "plova-join-x", "not ours");
  fs::create_directory(dir / ".plova-join-folder");
  SafeOutput running;
  ASSERT_TRUE(running.Create(dir / "out.bin", "join"));
  const std::string inUse = fs::path(running.TempPath()).filename().string();

  EXPECT_EQ(RemoveStaleTemporaries(dir.path(), "join"), 1);
  EXPECT_EQ(test::NamesIn(dir.path()), (std::set<std::string>{".plova-split-0123456789abcdef", "plova-join-x",
                                                              ".plova-join-folder", inUse}));
  running.Abandon();
  EXPECT_EQ(RemoveStaleTemporaries(dir / "no-such-folder", "join"), 0);
}

}  // namespace
}  // namespace plova
