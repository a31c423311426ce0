/*
 * Checks which folder the program keeps its data in: the executable's own folder when it is
 * writable and not part of an installed prefix, otherwise a plova folder under the XDG base
 * directory or ~/.config. The candidate paths are passed in as arguments and lie inside a fresh
 * TempDir, so the user's real settings stay out of it. The case that depends on permissions runs
 * in a child process, which can give up root for good without affecting later tests.
 */
#include "platform/DataFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::TempDir;

TEST(DataFolder, PerUserFolderFollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/x/cfg", "/home/u", "/x/cfg/plova/"},
      {"/x/cfg/", "/home/u", "/x/cfg/plova/"},
      {"", "/home/u", "/home/u/.config/plova/"},
      {"relative/cfg", "/home/u", "/home/u/.config/plova/"},  // a relative value is ignored
      {"", "", ""},
  };
  // A trailing slash is not doubled: "/x/cfg" and "/x/cfg/" both give "/x/cfg/plova/". With
  // neither value usable the result is empty, not a path at the root.
  for (const Case& c : cases) {
    EXPECT_EQ(PerUserFolderFor(c.xdg, c.home), c.expected) << c.xdg << " | " << c.home;
  }
}

TEST(DataFolder, WritableExeFolderIsAPortableInstall) {
  TempDir dir;
  std::string exe = dir / "bin";
  ASSERT_EQ(mkdir(exe.c_str(), 0755), 0);
  EXPECT_EQ(ChooseDataFolder(exe, dir / "cfg", dir / "home"), exe + "/");
  EXPECT_FALSE(IsDirectory(dir / "cfg")) << "the per-user folder is made only when it is used";
}

// An installed copy keeps its data per user even where its bin folder is writable (root in
// /usr/bin, a prefix in the home folder).
TEST(DataFolder, AnInstalledCopyUsesThePerUserFolder) {
  TempDir dir;
  const std::string exe = dir / "prefix/bin";
  ASSERT_TRUE(MakeFolders(exe, 0755));
  EXPECT_EQ(ChooseDataFolder(exe, dir / "cfg", dir / "home"), exe + "/") << "a portable copy";
  // The arguments stay the same as in the call above; only the desktop file under the sibling
  // share folder changes the answer.
  ASSERT_TRUE(MakeFolders(dir / "prefix/share/applications", 0755));
  test::WriteFile(dir / "prefix/share/applications/io.github.plova.Plova.desktop", "[Desktop Entry]\n");
  EXPECT_EQ(ChooseDataFolder(exe, dir / "cfg", dir / "home"), dir / "cfg/plova/");
}

TEST(DataFolder, ReadOnlyExeFolderFallsBackToAFreshPerUserFolder) {
  TempDir dir{TempDir::ReachableByOthers{}};
  std::string exe = dir / "bin";
  ASSERT_EQ(mkdir(exe.c_str(), 0555), 0);
  std::string expected = dir / "cfg/deep/plova/";
  // Root may write anywhere, so the choice is made by an ordinary user in a child process.
  int result = test::RunInChild([&] {
    // The order matters: after setuid the process may no longer chown or change its group. The
    // chown hands over the top folder, so cfg and home can be made there, while bin stays
    // read-only. Each step returns its own number, as a failed EXPECT in the child would not reach
    // the parent.
    if (geteuid() == 0) {
      if (chown(dir.path().c_str(), 65534, 65534) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 10;
    }
    if (ChooseDataFolder(exe, dir / "cfg/deep", dir / "home") != expected) return 1;
    struct stat st;
    if (stat(expected.c_str(), &st) != 0 || (st.st_mode & 0777) != 0700) return 2;
    // Without XDG_CONFIG_HOME the folder goes under ~/.config.
    if (ChooseDataFolder(exe, "", dir / "home") != dir / "home/.config/plova/") return 3;
    return IsDirectory(dir / "home/.config/plova") ? 0 : 4;
  });
  EXPECT_EQ(result, 0);
}

TEST(DataFolder, ExecutableFolderHoldsTheRunningProgram) {
  std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(NamePart(ExecutablePath()), "test_platform");
  EXPECT_TRUE(FileExists(folder + "test_platform"));
}

TEST(DataFolderOverrideTest, NamesOnlyAnExistingFolder) {
  TempDir dir;
  const std::string folder = dir.path();
  EXPECT_EQ(DataFolderOverride(folder.c_str()), folder + "/");
  EXPECT_EQ(DataFolderOverride((folder + "/").c_str()), folder + "/");
  const std::string file = folder + "/file";
  test::WriteFile(file, std::string("x"));
  // The cast gives the list one element type; a bare nullptr beside strings would not compile.
  for (const char* value : {static_cast<const char*>(nullptr), "", file.c_str(), "/no/such/folder"}) {
    EXPECT_EQ(DataFolderOverride(value), "") << (value ? value : "(unset)");
  }
}

}  // namespace
}  // namespace plova
