#include "platform/Trash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Paths.h"
#include "support/TempDir.h"

namespace plova {
namespace {

// Points HOME and XDG_DATA_HOME into a temporary folder for one test. HOME matters too: a file on
// another volume than the home folder would go to that volume's own trash.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(Trash, MovesTheFileIntoTheUsersTrash) {
  test::TempDir dir;
  ScopedEnv home("HOME", dir.path());
  ScopedEnv data("XDG_DATA_HOME", dir / "data");
  std::string victim = dir / "分割.001";
  test::WriteFile(victim, "piece bytes");

  ASSERT_TRUE(MoveToTrash(victim));
  EXPECT_FALSE(FileExists(victim));
  std::string trashed = dir / "data/Trash/files/分割.001";
  ASSERT_TRUE(FileExists(trashed));
  auto bytes = test::ReadFile(trashed);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "piece bytes");
  EXPECT_TRUE(FileExists(dir / "data/Trash/info/分割.001.trashinfo"));

  EXPECT_FALSE(MoveToTrash(victim)) << "already gone";
  EXPECT_FALSE(MoveToTrash(""));
}

// When no trash can be made the file stays where it is (and is not moved into the current folder).
TEST(Trash, NoTrashFolderLeavesTheFileInPlace) {
  test::TempDir dir;
  test::WriteFile(dir / "blocker", "a file where the data folder should be");
  ScopedEnv home("HOME", dir.path());
  ScopedEnv data("XDG_DATA_HOME", dir / "blocker/data");
  std::string victim = dir / "piece.002";
  test::WriteFile(victim, "x");
  EXPECT_FALSE(MoveToTrash(victim));
  EXPECT_TRUE(FileExists(victim));
  EXPECT_FALSE(FileExists("files/piece.002"));
}

}  // namespace
}  // namespace plova
