#include "platform/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ChildProcess.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::RunInChild;
using test::TempDir;

int TryInChild(const std::string& folder, const std::string& name) {
  return RunInChild([&] { return static_cast<int>(LockInstanceFile(folder, name)); });
}

constexpr int kAcquired = static_cast<int>(InstanceLock::Acquired);
constexpr int kHeldElsewhere = static_cast<int>(InstanceLock::HeldElsewhere);

// flock belongs to an open file description, so only a second process shows the exclusion.
TEST(SingleInstance, SecondProcessIsRefusedWhileTheFirstHoldsTheLock) {
  TempDir dir;
  // A child that took the lock and ended leaves nothing stale behind.
  EXPECT_EQ(TryInChild(dir.path(), "PLOVA"), kAcquired);

  ASSERT_EQ(LockInstanceFile(dir.path(), "PLOVA"), InstanceLock::Acquired);
  EXPECT_EQ(LockInstanceFile(dir.path(), "PLOVA"), InstanceLock::Acquired) << "asking again in-process";
  EXPECT_EQ(TryInChild(dir.path(), "PLOVA"), kHeldElsewhere);
  EXPECT_EQ(TryInChild(dir.path(), "OTHER"), kAcquired) << "another name is another lock";

  struct stat st;
  ASSERT_EQ(lstat((dir / "PLOVA").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SingleInstance, AcquireUsesTheRuntimeFolder) {
  TempDir dir;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  EXPECT_EQ(RuntimeFolder(), dir.path() + "/");
  EXPECT_TRUE(AcquireSingleInstance("PLOVA"));
  EXPECT_TRUE(AcquireSingleInstance("PLOVA"));
  EXPECT_EQ(RunInChild([] { return AcquireSingleInstance("PLOVA") ? 1 : 0; }), 0);
  EXPECT_TRUE(FileExists(dir / "PLOVA"));

  // A runtime folder others may write to is not used for the lock.
  chmod(dir.path().c_str(), 0777);
  EXPECT_NE(RuntimeFolder(), dir.path() + "/");
  chmod(dir.path().c_str(), 0700);
  if (old) {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST(SingleInstance, NoLockWithoutAUsableFileAndTheProgramStillRuns) {
  TempDir dir;
  EXPECT_EQ(LockInstanceFile(dir / "missing", "PLOVA"), InstanceLock::Unavailable);
  EXPECT_EQ(LockInstanceFile(dir.path(), "../PLOVA"), InstanceLock::Unavailable);
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "LINKED").c_str()), 0);
  EXPECT_EQ(LockInstanceFile(dir.path(), "LINKED"), InstanceLock::Unavailable);
  EXPECT_FALSE(FileExists(dir / "elsewhere")) << "the link was followed";
}

TEST(SingleInstance, PrivateFolderIsOursAndNotALink) {
  TempDir dir;
  std::string expected = dir / ("plova-" + std::to_string(geteuid())) + "/";
  EXPECT_EQ(PrivateRuntimeFolder(dir.path()), expected);
  EXPECT_EQ(test::ModeOf(expected), 0700u);

  chmod(expected.c_str(), 0755);  // loosened by someone: narrowed again
  EXPECT_EQ(PrivateRuntimeFolder(dir.path()), expected);
  EXPECT_EQ(test::ModeOf(expected), 0700u);

  TempDir other;
  std::string planted = other / ("plova-" + std::to_string(geteuid()));
  ASSERT_EQ(symlink(dir.path().c_str(), planted.c_str()), 0);
  EXPECT_EQ(PrivateRuntimeFolder(other.path()), "");
}

}  // namespace
}  // namespace plova
