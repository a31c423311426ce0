/*
 * Tests the way from dropped files to a saved plugin: telling pictures by their extension, walking
 * dropped folders into a flat list, and SavePlugin with its input checks, its overwrite question
 * and the final write. Two fixtures build a fresh folder tree or fresh pictures for each test.
 * Questions go to a scripted host, which either expects none or uses up a queue of prepared
 * answers. The message texts are compared whole, so a changed wording has to be changed here too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/KpgFile.h"
#include "plugin/PluginEditing.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::PatternBytes;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Low byte first. The cast keeps a top byte of 0x80 or more from being shifted into the sign bit
// of an int.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (static_cast<uint32_t>(b.at(at + 3)) << 24);
}

// No question is expected: one asked fails the test.
test::ScriptedHost kNoQuestion;

TEST(PluginEditing, ImageKindByExtension) {
  const PictureKind none = PictureKind::None;
  // Only the last extension of the last path component counts, in any letter case: "a.txt.gif" is
  // a picture, while "a.gif.txt" and "dir.jpg/file" are not. The spelling "jpeg" is not taken,
  // although "jpg" is.
  const std::pair<const char*, PictureKind> cases[] = {
      {"a.jpg", PictureKind::Jpg}, {"A.JPG", PictureKind::Jpg}, {"x/y.png", PictureKind::Png},
      {"pic.GiF", PictureKind::Gif}, {"photo.jpeg", none},     {"scan.bmp", none},
      {"noext", none},               {"dir.jpg/file", none},   {"a.gif.txt", none},
      {"a.txt.gif", PictureKind::Gif},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(ImageKind(path), kind) << path;
}

// A folder as the editor's edge cases describe it, plus the things a Linux folder may hold that
// must not be taken: hidden entries, a link back up the tree, a pipe.
class DroppedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    root = dir / "drop";
    fs::create_directories(root + "/sub");
    fs::create_directories(root + "/.hidden");
    // Covers a capital extension, a file that is no picture, one in a subfolder, a hidden file and
    // a picture inside a hidden folder.
    for (const char* name : {"a.jpg", "b.JPG", "c.bmp", "sub/d.gif", ".e.jpg", ".hidden/f.png"}) {
      WriteFile(root + "/" + name, PatternBytes(10));
    }
    // A link to a file counts as a file under its own name, so the list shows link.png and not
    // a.jpg.
    fs::create_symlink("a.jpg", root + "/link.png");
    fs::create_symlink("..", root + "/sub/up");  // would walk the tree again and again
    // Lies beside the dropped folder, not in it, so a walk of root does not meet it. It tests a
    // link that is itself dropped.
    fs::create_directory_symlink(root + "/sub", dir / "linked");
    // Named like a picture, so the extension alone would not keep it out. A fatal failure in SetUp
    // makes gtest skip the test body, so no test runs on half a tree.
    ASSERT_EQ(::mkfifo((root + "/pipe.gif").c_str(), 0600), 0);
  }

  // Adds each path to the same list in the order given, as successive drops would.
  std::vector<std::string> Drop(const std::vector<std::string>& paths, bool imagesOnly) {
    std::vector<std::string> list;
    for (const std::string& p : paths) AddDroppedPath(p, imagesOnly, list);
    return list;
  }

  TempDir dir;
  std::string root;
};

TEST_F(DroppedFolder, WalksDepthFirstInNameOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> dropped;  // relative to the test folder
    bool imagesOnly;
    std::vector<std::string> added;  // relative to the test folder
  };
  // Links to folders are treated by how they were reached: sub/up, met during the walk, is not
  // entered, while the dropped "linked" is. The pipe stays out even when every file is wanted, so
  // imagesOnly is not what excludes it. A file dropped twice is listed twice.
  const Case cases[] = {
      {"pictures only", {"drop"}, true, {"drop/a.jpg", "drop/b.JPG", "drop/link.png", "drop/sub/d.gif"}},
      {"every file",
       {"drop"},
       false,
       {"drop/a.jpg", "drop/b.JPG", "drop/c.bmp", "drop/link.png", "drop/sub/d.gif"}},
      {"a file, twice, and one filtered out",
       {"drop/b.JPG", "drop/c.bmp", "drop/b.JPG"},
       true,
       {"drop/b.JPG", "drop/b.JPG"}},
      {"a folder named by its trailing slash", {"drop/sub/"}, true, {"drop/sub/d.gif"}},
      {"a dropped link to a folder is followed", {"linked"}, true, {"linked/d.gif"}},
      {"a dropped hidden file is the user's choice", {"drop/.e.jpg"}, true, {"drop/.e.jpg"}},
      {"missing, a pipe, nothing", {"drop/none.jpg", "drop/pipe.gif", ""}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> dropped, added;
    // An empty path is passed on as it is; joined to dir it would name the test folder and bring
    // in the whole tree.
    for (const std::string& p : c.dropped) dropped.push_back(p.empty() ? p : dir / p);
    for (const std::string& p : c.added) added.push_back(dir / p);
    EXPECT_EQ(Drop(dropped, c.imagesOnly), added);
  }
}

// Keeps sources and results apart: the pictures lie in the test folder itself, and the plugins go
// to a folder below it that does not exist until something creates it.
class SavePluginTest : public ::testing::Test {
 protected:
  // Pictures of the given sizes, named name0.ext0, name1.ext1, ... in the test folder.
  std::vector<std::string> Pictures(const std::vector<std::pair<std::string, size_t>>& files) {
    std::vector<std::string> paths;
    // Counted up for each file, so the content depends on the place in the list and not just on
    // the size.
    uint32_t seed = 1;
    for (const auto& [name, size] : files) {
      paths.push_back(dir / name);
      WriteFile(paths.back(), PatternBytes(size, seed++));
    }
    return paths;
  }

  TempDir dir;
  // Declared after dir because its initializer uses dir, and members are initialized in the order
  // of their declaration. The trailing slash lets the tests append a file name directly.
  const std::string folder = dir / "data/PLUGINS/";
};

// The layout of the editor's own example, and the folder made with its missing parents.
TEST_F(SavePluginTest, LaysOutTheExample) {
  const auto paths = Pictures({{"one.jpg", 100}, {"two.png", 200}, {"three.gif", 50}});
  const PluginSave save = SavePlugin(folder, "Cats", "pic", paths, kNoQuestion);
  ASSERT_TRUE(save.ok()) << save.detail;
  EXPECT_EQ(save.message.text, "偽裝圖片加入PLOVA程式中");
  EXPECT_EQ(save.message.caption, "製作完成");
  EXPECT_EQ(save.message.icon, IconKind::Information);
  EXPECT_EQ(save.target, folder + "Cats.KPG");

  const std::vector<uint8_t> bytes = ReadFile(folder + "Cats.KPG");
  // 16 header bytes, 2 + 3 for the comment, 12 for the table, three times 9 in front of the
  // pictures and 350 bytes of pictures make 410.
  ASSERT_EQ(bytes.size(), 410u);
  // Built with an explicit length, because the fourth byte of the magic is zero and would end a
  // plain literal.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("KPG\0", 4));
  EXPECT_EQ(Get32(bytes, 4), 3u);
  EXPECT_EQ(Get32(bytes, 8), 50u);
  EXPECT_EQ(Get32(bytes, 12), 200u);
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 21), std::string("\3\0pic", 5));
  EXPECT_EQ(Get32(bytes, 21), 33u);
  EXPECT_EQ(Get32(bytes, 25), 142u);
  EXPECT_EQ(Get32(bytes, 29), 351u);
  // Each entry: extension, size, the picture as it was.
  const size_t offsets[] = {33, 142, 351};
  const char* exts[] = {"jpg", "png", "gif"};
  for (size_t i = 0; i < 3; ++i) {
    const size_t at = offsets[i];
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 5),
              std::string("\3\0", 2) + exts[i]);
    const std::vector<uint8_t> picture = ReadFile(paths[i]);
    // The size lies behind the 2-byte length and the three letters, and the picture starts 4 bytes
    // later. Both distances, 5 and 9, hold for three-letter extensions only.
    EXPECT_EQ(Get32(bytes, at + 5), picture.size());
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), bytes.begin() + static_cast<long>(at) + 9));
  }
  // The loader runs its own checks, so this also shows that the sizes in the header agree with the
  // entries.
  EXPECT_TRUE(LoadPlugin(folder, "Cats").ok());
}

// A picture without extension keeps an empty entryExt; a name typed with an extension keeps it
// in front of ".KPG".
TEST_F(SavePluginTest, NamesAndExtensionsAsTyped) {
  const auto paths = Pictures({{"noext", 7}});
  ASSERT_TRUE(SavePlugin(folder, "my.set", "c", paths, kNoQuestion).ok());
  const PluginLoad load = LoadPlugin(folder, "my.set");
  ASSERT_TRUE(load.ok()) << load.detail;
  EXPECT_EQ(PluginEntryExt(load.plugin, 0), "");
  // 18 bytes up to the comment, 1 for "c", 4 for the single table slot, 6 for an entry without
  // extension and 7 for the picture: 36 in all.
  EXPECT_EQ(ReadFile(folder + "my.set.KPG").size(), 18u + 1 + 4 + 6 + 7);
}

TEST_F(SavePluginTest, RefusalsAndFailures) {
  const auto good = Pictures({{"good.jpg", 5}});
  WriteFile(dir / "empty.jpg", std::string());
  WriteFile(dir / "bad\x01.jp\x02", std::string("x"));
  // A plain file where a folder would be needed: making afile/PLUGINS/ below it has to fail,
  // whatever rights the test runs with.
  WriteFile(dir / "afile", std::string("x"));
  struct Case {
    const char* what;
    std::string folder, name, comment;
    std::vector<std::string> paths;
    std::string text;
    const char* caption;
  };
  const std::string big5Name = "\xBF\xDF";  // shown decoded
  // In the cases of a missing and an empty picture a good one comes first, so the message must
  // name the second path and not simply the first. A comment of 32768 bytes is one over the limit.
  // Control characters are shown as question marks, in the name as well as in the extension.
  const Case cases[] = {
      {"no name", folder, "", "c", good, "請輸入儲存的檔案名稱", "儲存錯誤"},
      {"no comment", folder, "n", "", good, "請輸入註解", "儲存錯誤"},
      {"no pictures", folder, "n", "c", {}, "請指定圖片檔案", "儲存錯誤"},
      {"a slash", folder, "../n", "c", good, "../n不是可以使用的檔名", "儲存錯誤"},
      {"dot", folder, ".", "c", good, ".不是可以使用的檔名", "儲存錯誤"},
      {"dot dot", folder, "..", "c", good, "..不是可以使用的檔名", "儲存錯誤"},
      {"Big5 with a slash", folder, big5Name + "/", "c", good, "貓/不是可以使用的檔名", "儲存錯誤"},
      {"comment too long", folder, "n", std::string(32768, 'c'), good, "附註太長了(最多32767 Byte)",
       "儲存錯誤"},
      {"folder in the way", dir / "afile/PLUGINS/", "n", "c", good, "無法建立外掛程式資料夾", "儲存錯誤"},
      {"no data folder", "", "n", "c", good, "無法建立外掛程式資料夾", "儲存錯誤"},
      {"missing picture",
       folder,
       "n",
       "c",
       {good[0], dir / "gone.png"},
       dir / "gone.png無法讀取",
       "儲存錯誤"},
      {"empty picture",
       folder,
       "n",
       "c",
       {good[0], dir / "empty.jpg"},
       dir / "empty.jpg無法讀取",
       "儲存錯誤"},
      {"a folder as picture", folder, "n", "c", {dir.path()}, dir.path() + "無法讀取", "儲存錯誤"},
      {"control characters in the extension",
       folder,
       "n",
       "c",
       {dir / "bad\x01.jp\x02"},
       dir / "bad?.jp?的副檔名不能使用",
       "儲存錯誤"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No plugin called "n" exists at this point, so none of these saves has a reason to ask.
    const PluginSave save = SavePlugin(c.folder, c.name, c.comment, c.paths, kNoQuestion);
    EXPECT_EQ(save.result, PluginSaveResult::Failed);
    EXPECT_EQ(save.message.text, c.text);
    EXPECT_EQ(save.message.caption, c.caption);
    EXPECT_EQ(save.message.icon, IconKind::Error);
  }
  // Nothing was written, not even a part of a file.
  EXPECT_TRUE(ListPluginFiles(folder).empty());
  EXPECT_TRUE(test::PathsNamedWithPrefix(folder, ".plova-").empty());
}

// An existing plugin is replaced only after Yes, and a save that fails after Yes leaves it whole.
TEST_F(SavePluginTest, OverwriteOnlyAfterYes) {
  const auto pictures = Pictures({{"a.jpg", 30}, {"b.png", 40}});
  ASSERT_TRUE(SavePlugin(folder, "Cats", "old", {pictures[0]}, kNoQuestion).ok());
  const std::vector<uint8_t> old = ReadFile(folder + "Cats.KPG");

  test::ScriptedHost host;
  // One answer for each save below: No for the first, Yes for the one that fails on its picture,
  // Yes for the last.
  host.yesNoAnswers = {false, true, true};
  PluginSave save = SavePlugin(folder, "Cats", "new", pictures, host);
  EXPECT_EQ(save.result, PluginSaveResult::Declined);
  // Declining is no error, so there is no message to show.
  EXPECT_EQ(save.message.text, "");
  EXPECT_EQ(host.questions, std::vector<std::string>{"您要在上面簽名嗎？"});
  EXPECT_EQ(host.questionIds, std::vector<Question>{Question::OverwritePlugin});
  EXPECT_EQ(ReadFile(folder + "Cats.KPG"), old);

  WriteFile(dir / "empty.gif", std::string());
  // The first picture can be read and the second is empty, so the save fails although the user has
  // agreed to replace the file.
  save = SavePlugin(folder, "Cats", "new", {pictures[1], dir / "empty.gif"}, host);
  EXPECT_EQ(save.message.text, (dir / "empty.gif") + "無法讀取");
  EXPECT_EQ(ReadFile(folder + "Cats.KPG"), old);

  save = SavePlugin(folder, "Cats", "new", pictures, host);
  ASSERT_TRUE(save.ok()) << save.detail;
  // Each of the three saves asked again: a Yes given to a save that then failed does not count for
  // the next one.
  EXPECT_EQ(host.questions.size(), 3u);
  const PluginLoad load = LoadPlugin(folder, "Cats");
  ASSERT_TRUE(load.ok());
  EXPECT_EQ(load.plugin.Comment(), "new");
  EXPECT_EQ(load.plugin.EntryCount(), 2);
  EXPECT_TRUE(test::PathsNamedWithPrefix(folder, ".plova-").empty());
}

// The name chosen from the listing (cats for cats.kpg) saves over that file, as the catalogue
// matches names; a folder under the target's name is never replaced.
TEST_F(SavePluginTest, TargetIsTheListedFile) {
  const auto pictures = Pictures({{"a.jpg", 30}});
  std::filesystem::create_directories(folder);
  // Written by hand, because name and extension are both in small letters, while SavePlugin
  // appends ".KPG" to a new name.
  WriteFile(folder + "cats.kpg", EncodePluginFile("old", {{"gif", {1, 2}}}));
  // Returns the file name as it is on disk, without the folder, or an empty string when nothing
  // matches.
  EXPECT_EQ(FindPluginFile(folder, "CATS"), "cats.kpg");
  EXPECT_EQ(FindPluginFile(folder, "dogs"), "");

  test::ScriptedHost yes;
  yes.yesNoAnswers = {true};
  PluginSave save = SavePlugin(folder, "Cats", "new", pictures, yes);
  ASSERT_TRUE(save.ok()) << save.detail;
  EXPECT_EQ(save.target, folder + "cats.kpg");
  // There must still be one file. With a separate Cats.KPG beside cats.kpg, the catalogue would
  // hold two files that SamePluginName treats as one.
  EXPECT_EQ(ListPluginFiles(folder), std::vector<std::string>{"cats.kpg"});
  EXPECT_EQ(LoadPluginFile(folder + "cats.kpg", "cats").plugin.Comment(), "new");

  std::filesystem::create_directories(folder + "Dir.KPG");
  // A Yes is waiting, so the folder is kept because it is a folder and not because the user
  // declined.
  yes.yesNoAnswers = {true};
  save = SavePlugin(folder, "Dir", "c", pictures, yes);
  EXPECT_EQ(save.message.text, folder + "Dir.KPG無法開啟");
  EXPECT_TRUE(std::filesystem::is_directory(folder + "Dir.KPG"));
}

}  // namespace
}  // namespace plova
