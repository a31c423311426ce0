/*
 * Checks the path helpers in two ways. The string functions run over tables and single examples
 * that fix how a path falls into folder, name and extension, how an extension is exchanged, where
 * a stored name is cut and which names may stand as one component. The existence checks work on a
 * real file, a link and a missing entry in a temporary folder.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace plova {
namespace {

TEST(Paths, SplittingTable) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
  } cases[] = {
      {"/a/b/file.txt", "/a/b/", "file.txt", ".txt"},
      {"file", "", "file", ""},                        // no folder, no extension
      {"/a.d/file", "/a.d/", "file", ""},              // a dot in the folder is not an extension
      {"/a/.profile", "/a/", ".profile", ".profile"},  // a dot file is all extension
      {"/a/b/", "/a/b/", "", ""},                      // trailing separator: no name
      {"archive.tar.gz", "", "archive.tar.gz", ".gz"},
      {"name.", "", "name.", "."},
      {"*.pdf", "", "*.pdf", ".pdf"},
      {"/", "/", "", ""},
      {"", "", "", ""},
  };
  // Folder and name put together give the path back in each row, because the folder keeps its
  // closing slash. The extension is the tail of the name from its last dot, dot included.
  for (const Case& c : cases) {
    EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
    EXPECT_EQ(NamePart(c.path), c.name) << c.path;
    EXPECT_EQ(ExtensionPart(c.path), c.ext) << c.path;
  }
}

TEST(Paths, ReplaceExtension) {
  EXPECT_EQ(ReplaceExtension("/opt/plova/plova", ".INI"), "/opt/plova/plova.INI");
  EXPECT_EQ(ReplaceExtension("/x/a.tar.gz", ".KPX"), "/x/a.tar.KPX");
  EXPECT_EQ(ReplaceExtension("/x.d/a", ".crc"), "/x.d/a.crc");
  // A lone closing dot counts as an extension, so it is replaced; keeping it would give
  // "/x/a..kpx".
  EXPECT_EQ(ReplaceExtension("/x/a.", ".kpx"), "/x/a.kpx");
}

TEST(Paths, StoredNamePartCutsAtBackslashOrColonOnly) {
  EXPECT_EQ(StoredNamePart("C:\\data\\movie.avi"), "movie.avi");
  EXPECT_EQ(StoredNamePart("C:movie.avi"), "movie.avi");
  EXPECT_EQ(StoredNamePart("plain comment"), "plain comment");
  EXPECT_EQ(StoredNamePart("dir\\"), "");
  EXPECT_EQ(StoredNamePart("a/b"), "a/b");                  // "/" is not a separator of stored texts
  EXPECT_EQ(StoredNamePart("資料\\分割：一"), "分割：一");  // full-width colon is not ":"
  // Big5 "許" is B3 5C: its second byte must not count as a backslash.
  EXPECT_EQ(StoredNamePart("\xB3\x5C"
                           "abc"),
            "\xB3\x5C"
            "abc");
  // The 5C at index 1 is a real backslash and cuts; the one at index 3 follows B3 and does not.
  // The literal is split because "b" would otherwise be read as part of the hex escape.
  EXPECT_EQ(StoredNamePart("x\\\xB3\x5C"
                           "b"),
            "\xB3\x5C"
            "b");
}

TEST(Paths, SafeComponents) {
  struct Case {
    // A std::string, since a const char* would end at the NUL and turn the last row into plain
    // "a".
    std::string name;
    bool safe;
  } cases[] = {
      {"piece.001", true},
      {".hidden", true},
      {"...", true},
      {"a\\b", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/etc", false},
      {"../x", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeComponent(c.name), c.safe) << c.name;
}

TEST(Paths, ExistenceChecks) {
  test::TempDir dir;
  test::WriteFile(dir / "file", "x");
  ASSERT_EQ(symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
  EXPECT_TRUE(IsDirectory(dir.path()));
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_TRUE(FileExists(dir / "file"));
  EXPECT_FALSE(IsDirectory(dir / "file"));
  EXPECT_TRUE(FileExists(dir / "link"));
  EXPECT_FALSE(FileExists(dir / "missing"));
  EXPECT_FALSE(IsDirectory(dir / "missing"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
}

}  // namespace
}  // namespace plova
