// plova-cli plugin as a user meets it: the catalogue of the data folder's plugins, making one
// from pictures and folders, and taking its pictures out again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CliRun.h"
#include "plugin/KpgFile.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::PatternBytes;
using test::ReadFile;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

// A data folder of its own for every test, named by PLOVA_DATA_DIR as for the installed program.
class PluginCliTest : public ::testing::Test {
 protected:
  // Only the data folder is made here, not PLUGINS inside it, so a test can also run against a
  // data folder without plugins. The last argument makes setenv replace a value inherited from the
  // shell.
  void SetUp() override {
    fs::create_directories(data);
    setenv("PLOVA_DATA_DIR", data.c_str(), 1);
  }
  // The environment belongs to the whole process, so without this the variable would still name
  // this test's folder in the tests that run next.
  void TearDown() override { unsetenv("PLOVA_DATA_DIR"); }

  // PLUGINS is created on the first call. A failed ASSERT leaves only this helper, not the calling
  // test, and compiles only because the helper returns void.
  void MakePlugin(const std::string& file, const std::string& comment, const std::vector<KpgEntry>& entries) {
    fs::create_directories(plugins);
    ASSERT_TRUE(WritePluginFile(plugins + file, comment, entries).ok());
  }

  // Pictures a.jpg, b.JPG, c.bmp and sub/d.gif in folder "pics" of the test folder.
  std::string Pictures() {
    const std::string pics = dir / "pics";
    fs::create_directories(pics + "/sub");
    // The seed sets both length and content, 21 bytes for a.jpg up to 24 for sub/d.gif, so no two
    // pictures are alike.
    uint32_t seed = 1;
    for (const char* name : {"a.jpg", "b.JPG", "c.bmp", "sub/d.gif"}) {
      WriteFile(pics + "/" + name, PatternBytes(20 + seed, seed));
      ++seed;
    }
    return pics;
  }

  // Reads the plugin file through LoadPlugin instead of the command, so what make wrote is judged
  // without relying on extract. The extensions come in stored order.
  std::vector<std::string> Exts(const std::string& name) {
    std::vector<std::string> exts;
    const PluginLoad load = LoadPlugin(plugins, name);
    EXPECT_TRUE(load.ok()) << load.detail;
    for (int i = 0; i < load.plugin.EntryCount(); ++i) exts.push_back(PluginEntryExt(load.plugin, i));
    return exts;
  }

  // Must stay declared before data and plugins: members are initialised in declaration order, and
  // both build their paths from it.
  TempDir dir;
  const std::string data = dir / "data";
  // The closing slash matters, since file names are appended to this directly.
  const std::string plugins = dir / "data/PLUGINS/";
};

TEST_F(PluginCliTest, ListShowsTheCatalogue) {
  // PLUGINS does not exist yet: an empty catalogue is a success with no output, not an error.
  CliResult r = RunCli({"plugin", "list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");

  // The sizes sit at the edges of rounding up to whole KB: 1 byte shows as 1KB and 1025 bytes as
  // 2KB, while 2048 below stays 2KB.
  MakePlugin("Cats.KPG", "\xBF\xDF\t!", {{"jpg", PatternBytes(1)}, {"png", PatternBytes(1025)}});
  // The length 8 is given because the header holds zero bytes, at the first of which a plain C
  // string would end.
  WriteFile(plugins + "Bad.KPG", std::string("KPX\0\1\0\0\0", 8) + std::string(20, 'x'));
  // Covers a lower-case extension, a name with a dot of its own, of which only the last part is
  // cut, and an empty comment, which still keeps its cell.
  MakePlugin("my.set.kpg", "", {{"gif", PatternBytes(2048)}});
  r = RunCli({"plugin", "list"});
  EXPECT_EQ(r.status, 0);
  // Big5 comments decoded, control characters shown as "?", so a tab always separates cells.
  EXPECT_EQ(r.out, "Cats\t貓?!\t2\t1KB～2KB\nmy.set\t\t1\t2KB～2KB\n");
  EXPECT_EQ(r.err, "plova-cli: Bad.KPG：略過，沒有「KPG」標記\n");
}

TEST_F(PluginCliTest, MakeWalksFoldersAndAsksBeforeReplacing) {
  const std::string pics = Pictures();
  CliResult r = RunCli({"plugin", "make", "Pics", "--comment", "hi", pics});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "製作完成: 偽裝圖片加入PLOVA程式中\n");
  EXPECT_EQ(r.err, "");
  // c.bmp is left out without --all-types, sub/d.gif is found by descending, and the extension
  // keeps its case.
  EXPECT_EQ(Exts("Pics"), (std::vector<std::string>{"jpg", "JPG", "gif"}));
  const std::vector<uint8_t> first = ReadFile(plugins + "Pics.KPG");

  // No terminal to ask on: the existing plugin stays.
  r = RunCli({"plugin", "make", "Pics", "--comment", "hi", "--all-types", pics});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "plova-cli: " + plugins + "Pics.KPG 已經存在，保持原樣（請回答「是」，或指定 -y）\n");
  EXPECT_EQ(ReadFile(plugins + "Pics.KPG"), first);

  // a.jpg is reached twice, through its folder and by its own path. It is stored twice, which
  // gives the closing "jpg" expected below.
  r = RunCli({"plugin", "make", "-y", "pics", "--comment", "hi", "--all-types", pics, pics + "/a.jpg"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The listed Pics.KPG is replaced, not joined by a pics.KPG.
  EXPECT_EQ(ListPluginFiles(plugins), std::vector<std::string>{"Pics.KPG"});
  EXPECT_EQ(Exts("Pics"), (std::vector<std::string>{"jpg", "JPG", "bmp", "gif", "jpg"}));
}

TEST_F(PluginCliTest, MakeFailures) {
  const std::string pics = Pictures();
  WriteFile(dir / "empty.png", std::string());
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Status 1 is a job that failed, 2 a command line that was incomplete. A bmp is refused even
  // when named directly, and one empty picture fails the whole job although the folder beside it
  // holds good ones.
  const Case cases[] = {
      {{"Pics", pics}, 1, "儲存錯誤: 請輸入註解\n"},
      {{"Pics", "--comment", "c", pics + "/c.bmp"}, 1, "儲存錯誤: 請指定圖片檔案\n"},
      {{"a/b", "--comment", "c", pics}, 1, "儲存錯誤: a/b不是可以使用的檔名\n不是單一的檔名\n"},
      {{"Pics", "--comment", "c", dir / "missing"},
       1,
       "plova-cli: " + (dir / "missing") + "：沒有這個檔案或資料夾\n"},
      {{"Pics", "--comment", "c", pics, dir / "empty.png"},
       1,
       "儲存錯誤: " + (dir / "empty.png") + "無法讀取\n" + (dir / "empty.png") + "是空的\n"},
      {{}, 2, "plova-cli: 缺少 NAME（請參考 'plova-cli plugin --help'）\n"},
      {{"Pics", "--comment", "c"}, 2, "plova-cli: 缺少 PATH（請參考 'plova-cli plugin --help'）\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"plugin", "make"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.err);
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The cases share one data folder, so this single check shows that none of them left a plugin
  // behind.
  EXPECT_TRUE(ListPluginFiles(plugins).empty());
}

TEST_F(PluginCliTest, UsageErrors) {
  // No plugin exists in this test, so the extract cases also show that the arguments are judged
  // before the plugin is looked up.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"plugin"}, "缺少 ACTION [NAME] [PATH...]"},
      {{"plugin", "frob"}, "不明的動作 'frob'（list、make 或 extract）"},
      {{"plugin", "list", "extra"}, "多餘的參數 'extra'"},
      {{"plugin", "extract", "a", "b"}, "多餘的參數 'b'"},
      {{"plugin", "extract"}, "缺少 NAME"},
      {{"plugin", "list", "--dest", "x"}, "--dest 是 'plugin extract' 的選項"},
      {{"plugin", "extract", "a", "--comment", "x"}, "--comment 是 'plugin make' 的選項"},
      {{"plugin", "list", "--all-types"}, "--all-types 是 'plugin make' 的選項"},
  };
  for (const auto& [args, message] : cases) {
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.err, std::string("plova-cli: ") + message + "（請參考 'plova-cli plugin --help'）\n");
  }
}

TEST_F(PluginCliTest, ExtractWritesEveryPicture) {
  // Each picture has its own length and pattern, so a swapped pair would show. The one without an
  // extension still gets the dot, as Cats_00002.
  const std::vector<KpgEntry> entries = {
      {"jpg", PatternBytes(10, 1)}, {"png", PatternBytes(20, 2)}, {"", PatternBytes(30, 3)}};
  MakePlugin("Cats.KPG", "c", entries);
  const std::string out = dir / "out";
  fs::create_directories(out);
  // The name as the catalogue matches it; the files are named as the plugin file is.
  CliResult r = RunCli({"plugin", "extract", "cats", "--dest", out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, out + "/Cats_00000.jpg\n" + out + "/Cats_00001.png\n" + out +
                       "/Cats_00002.\n資料取出結束: 全部資料標準取出完成\n");
  EXPECT_EQ(ReadFile(out + "/Cats_00000.jpg"), entries[0].data);
  EXPECT_EQ(ReadFile(out + "/Cats_00001.png"), entries[1].data);
  EXPECT_EQ(ReadFile(out + "/Cats_00002."), entries[2].data);

  // No listed plugin matches this name, so the message shows it as typed, with .KPG added for the
  // path.
  r = RunCli({"plugin", "extract", "Dogs", "--dest", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "外掛檔案讀取錯誤: Dogs無法開啟\n無法開啟" + plugins + "Dogs.KPG: 沒有這個檔案或資料夾\n");

  // The destination folder is not created on demand: extraction fails before any picture's path is
  // printed.
  r = RunCli({"plugin", "extract", "Cats", "--dest", dir / "missing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The window's text, with the system's reason.
  EXPECT_EQ(r.err, "取出資料錯誤: " + (dir / "missing/") + " 沒辦法輸出: 沒有這個檔案或資料夾\n");
}

}  // namespace
}  // namespace plova
