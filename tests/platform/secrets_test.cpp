/*
 * Exercises a store that seals short texts with a key kept in its folder. Protect yields one
 * prefixed line; Unprotect opens it, returns nothing for a sealed entry it cannot open, and passes
 * a text without the prefix through unchanged. The key ties the tests together: it outlives the
 * store object, differs between folders, and a link or a file of the wrong size in its place
 * leaves the store unable to seal.
 */
#include "platform/Secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace plova {
namespace {

using test::ModeOf;
using test::TempDir;

TEST(Secrets, RoundTripAndKeyFile) {
  TempDir dir;
  // Nothing here creates this folder, so the store has to make it, parent included, before its
  // mode is read below.
  std::string folder = dir / "cfg/plova";
  std::string sealed;
  {
    SecretStore store(folder);
    sealed = store.Protect("秘密 pass");
    EXPECT_TRUE(SecretStore::IsProtected(sealed));
    EXPECT_EQ(sealed.rfind(kSealedPrefix, 0), 0u);
    EXPECT_EQ(sealed.find_first_of("\r\n"), std::string::npos) << "one entry, one line";
    EXPECT_EQ(store.Unprotect(sealed), "秘密 pass");
    EXPECT_NE(store.Protect("秘密 pass"), sealed) << "a fresh nonce every time";
    EXPECT_EQ(store.Unprotect(store.Protect("")), "");
  }
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(ModeOf(folder + "/secret.key"), 0600u);
  EXPECT_EQ(test::ReadFile(folder + "/secret.key").size(), 32u);

  SecretStore again(folder);  // the key persists: a later run opens earlier entries
  EXPECT_EQ(again.Unprotect(sealed), "秘密 pass");
}

TEST(Secrets, ForeignDamagedAndPlainEntries) {
  TempDir dir;
  SecretStore mine(dir / "mine");
  SecretStore theirs(dir / "theirs");
  std::string sealed = mine.Protect("pw");

  EXPECT_EQ(theirs.Unprotect(sealed), std::nullopt) << "another user's key";
  std::string damaged = sealed;
  // Puts in A, or B where an A already stands, so the entry is sure to differ from the sealed one
  // while its length stays the same.
  damaged[damaged.size() - 5] = damaged[damaged.size() - 5] == 'A' ? 'B' : 'A';
  EXPECT_EQ(mine.Unprotect(damaged), std::nullopt);
  EXPECT_EQ(mine.Unprotect(sealed.substr(0, sealed.size() - 4)), std::nullopt) << "cut short";
  EXPECT_EQ(mine.Unprotect("PLOVA-SEALED:"), std::nullopt);
  EXPECT_EQ(mine.Unprotect("PLOVA-SEALED:@@@@"), std::nullopt);
  EXPECT_EQ(mine.Unprotect(sealed + "AAAA"), std::nullopt) << "trailing bytes";

  // A plain entry of an older list is handed back for the caller to write back sealed.
  EXPECT_FALSE(SecretStore::IsProtected("oldpass"));
  EXPECT_EQ(mine.Unprotect("oldpass"), "oldpass");
  EXPECT_EQ(mine.Unprotect(""), "");
}

TEST(Secrets, BadKeyFilesAreRefusedAndLeftAlone) {
  TempDir dir;
  // A link in place of the key: never followed, never replaced.
  std::string linked = dir / "linked";
  ASSERT_EQ(mkdir(linked.c_str(), 0700), 0);
  test::WriteFile(dir / "target", std::string(32, 'k'));
  ASSERT_EQ(symlink((dir / "target").c_str(), (linked + "/secret.key").c_str()), 0);
  SecretStore viaLink(linked);
  EXPECT_FALSE(viaLink.KeyAvailable());
  EXPECT_EQ(viaLink.Protect("pw"), "") << "no key: nothing is written in the clear";
  // Plain text needs no key, so a store without one still hands it back.
  EXPECT_EQ(viaLink.Unprotect("oldpass"), "oldpass");

  std::string shortKey = dir / "short";
  ASSERT_EQ(mkdir(shortKey.c_str(), 0700), 0);
  test::WriteFile(shortKey + "/secret.key", std::string(31, 'k'));
  SecretStore wrongSize(shortKey);
  EXPECT_FALSE(wrongSize.KeyAvailable());
  // Still 31 bytes: the refused key is not overwritten by a fresh one of 32.
  EXPECT_EQ(test::ReadFile(shortKey + "/secret.key").size(), 31u);

  // Loose modes on an existing folder and key of ours are narrowed.
  std::string loose = dir / "loose";
  ASSERT_EQ(mkdir(loose.c_str(), 0755), 0);
  test::WriteFile(loose + "/secret.key", std::string(32, 'k'));
  // chmod sets 0644 exactly, whereas the mode a file is created with depends on the umask.
  ASSERT_EQ(chmod((loose + "/secret.key").c_str(), 0644), 0);
  SecretStore narrowed(loose);
  EXPECT_TRUE(narrowed.KeyAvailable());
  EXPECT_EQ(ModeOf(loose), 0700u);
  EXPECT_EQ(ModeOf(loose + "/secret.key"), 0600u);
}

}  // namespace
}  // namespace plova
