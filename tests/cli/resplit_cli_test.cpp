// plova-cli resplit as a user meets it: the pieces named or found bad are made again, byte for
// byte; exit status and exact output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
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

std::map<std::string, std::vector<uint8_t>> FilesUnder(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadFile(e.path().string());
  }
  return files;
}

class ResplitCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(setDir);
    WriteFile(src, PatternBytes(50000, 3));
  }
  void TearDown() override { unsetenv("PLOVA_DATA_DIR"); }

  // Splits src into five pieces set/m000.pdf ... set/m004.pdf with index set/m.KPX.
  void Split(std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"split", src, "-o", index, "-n", "5"};
    args.insert(args.end(), options.begin(), options.end());
    const CliResult r = RunCli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    original = FilesUnder(setDir);
  }

  CliResult Resplit(std::vector<std::string> options) {
    options.insert(options.begin(), {"resplit", index, src});
    return RunCli(options);
  }

  TempDir tmp;
  std::string setDir = tmp / "set";
  std::string src = tmp / "movie.bin";
  std::string index = setDir + "/m.KPX";
  std::map<std::string, std::vector<uint8_t>> original;
};

// --pieces names pieces from 1; they are made beside the index.
TEST_F(ResplitCliTest, NamedPiecesAreMadeAgain) {
  Split({"--scramble"});
  fs::remove(setDir + "/m001.pdf");
  fs::remove(setDir + "/m003.pdf");
  fs::remove(setDir + "/m004.pdf");
  const CliResult r = Resplit({"--pieces", "2,4-5"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "再分割結束: 3檔案制式標準再分割好了\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(FilesUnder(setDir), original);
}

// --bad makes again what a check at --depth finds missing or damaged, into the subfolders the
// split used; a set with nothing bad makes nothing.
TEST_F(ResplitCliTest, BadPiecesAreFoundAndMadeAgain) {
  Split({"--scramble", "--subdirs", "count:2", "--subdir-format", "3"});
  ASSERT_EQ(original.count("2/m002.pdf"), 1u);
  auto damaged = original.at("2/m002.pdf");
  damaged[10] ^= 0xFF;
  WriteFile(setDir + "/2/m002.pdf", damaged);
  fs::remove(setDir + "/3/m004.pdf");
  CliResult r = Resplit({"--bad", "--depth", "all", "--subdirs", "count:2", "--subdir-format", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "再分割結束: 2檔案制式標準再分割好了\n");
  EXPECT_EQ(FilesUnder(setDir), original);

  r = Resplit({"--bad", "--depth", "all"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "再分割結束: 沒有錯誤的分割檔案，沒有重新製作\n");
  EXPECT_EQ(FilesUnder(setDir), original);

  // A list of another index is not used: the job's one report says so, and nothing else does.
  std::string list = test::ReadTextFile(setDir + "/m.sha256");
  char& digit = list[list.find("# index: ") + 9];
  digit = digit == '0' ? '1' : '0';
  WriteFile(setDir + "/m.sha256", list);
  r = Resplit({"--bad", "--depth", "all"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "再分割結束: 沒有錯誤的分割檔案，沒有重新製作\n沒有使用SHA-256清單：" + setDir +
                       "/m.sha256：這個清單屬於別的KPX檔案\n");
  EXPECT_EQ(r.err, "");
}

// The other destinations, and a refusal of the engine reported as the window reports it.
TEST_F(ResplitCliTest, DestinationsAndRefusals) {
  Split();
  fs::create_directory(tmp / "dest");
  CliResult r = Resplit({"--pieces", "1", "--dest", tmp / "dest"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(tmp / "dest/m000.pdf"), original.at("m000.pdf"));
  r = Resplit({"--pieces", "5", "--beside-source"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(tmp / "m004.pdf"), original.at("m004.pdf"));

  WriteFile(src, PatternBytes(50001, 3));
  r = Resplit({"--pieces", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "再分割錯誤: 分割來源檔案有問題\n");
}

// An index the re-split cannot read is named as the join tab's jobs name it, not taken for no
// index at all ("請輸入指定KPX檔名"); for --pieces and --bad alike.
TEST_F(ResplitCliTest, AnIndexThatCannotBeReadIsSaidSo) {
  WriteFile(tmp / "notkpx.KPX", PatternBytes(100, 1));
  fs::create_directory(tmp / "folder.KPX");
  const struct {
    std::string index;
    std::string err;
  } cases[] = {
      {tmp / "missing.KPX", "再分割錯誤: KPX檔案沒有看到\n"},
      {tmp / "folder.KPX", "再分割錯誤: KPX檔案沒有看到\n"},
      {tmp / "notkpx.KPX", "再分割錯誤: KPX檔案不存在\n"},
  };
  for (const auto& c : cases) {
    for (const char* pick : {"--bad", "--pieces"}) {
      std::vector<std::string> args = {"resplit", c.index, src, pick};
      if (std::string(pick) == "--pieces") args.push_back("1");
      const CliResult r = RunCli(args);
      EXPECT_EQ(r.status, 1) << c.index << " " << pick;
      EXPECT_EQ(r.out, "") << c.index << " " << pick;
      EXPECT_EQ(r.err, c.err) << c.index << " " << pick;
    }
  }
}

// A protected set takes --password or --password-file; without either there is no terminal to
// ask on, and nothing is made.
TEST_F(ResplitCliTest, Passwords) {
  Split({"--scramble", "--password", "secret"});
  fs::remove(setDir + "/m002.pdf");
  CliResult r = Resplit({"--pieces", "3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "再分割錯誤: 已中斷\n");
  r = Resplit({"--pieces", "3", "-p", "wrong"});
  EXPECT_EQ(r.err, "再分割錯誤: 密碼錯誤\n");
  EXPECT_FALSE(fs::exists(setDir + "/m002.pdf"));
  WriteFile(tmp / "pw.txt", std::string("secret\n"));
  r = Resplit({"--pieces", "3", "--password-file", tmp / "pw.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesUnder(setDir), original);
}

// A disguised set takes the plugin the index names from the plugin folder, or the one --plugin
// names, which must be the same.
TEST_F(ResplitCliTest, DisguisedSetsTakeTheirPlugin) {
  fs::create_directories(tmp / "data/PLUGINS");
  ASSERT_TRUE(WritePluginFile(tmp / "data/PLUGINS/flowers.KPG", "c",
                              {{"png", PatternBytes(300, 1)}, {"gif", PatternBytes(200, 2)}})
                  .ok());
  ASSERT_TRUE(WritePluginFile(tmp / "data/PLUGINS/leaves.KPG", "c", {{"png", PatternBytes(300, 1)}}).ok());
  setenv("PLOVA_DATA_DIR", (tmp / "data").c_str(), 1);
  Split({"--plugin", "flowers", "--plugin-order", "cycle", "--scramble"});
  fs::remove(setDir + "/m001.gif");
  CliResult r = Resplit({"--pieces", "2", "--plugin", "leaves"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "再分割錯誤: 這個外掛檔案有問題\n");
  r = Resplit({"--pieces", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesUnder(setDir), original);

  fs::remove(tmp / "data/PLUGINS/flowers.KPG");
  fs::remove(setDir + "/m001.gif");
  r = Resplit({"--pieces", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "A分割錯誤: 請指定您想要使用的外掛程式\n");
  // A plugin named that cannot be loaded is the job's one report.
  r = Resplit({"--pieces", "2", "--plugin", "flowers"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("外掛檔案讀取錯誤: flowers", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(fs::exists(setDir + "/m001.gif"));
}

// Wrong command lines are usage errors, judged before anything is read or written.
TEST_F(ResplitCliTest, UsageErrors) {
  Split();
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const Case cases[] = {
      {{}, "請指定 --pieces LIST 或 --bad 其中一個"},
      {{"--pieces", "1", "--bad"}, "請指定 --pieces LIST 或 --bad 其中一個"},
      {{"--pieces", "1,x"}, "--pieces 只接受分割檔案的號碼與範圍，例如 1,3-5"},
      {{"--pieces", "3-2"}, "--pieces 只接受分割檔案的號碼與範圍，例如 1,3-5"},
      {{"--pieces", "1,"}, "--pieces 只接受分割檔案的號碼與範圍，例如 1,3-5"},
      {{"--pieces", "2-6"}, "第6個分割檔案不在這組分割裡（1 到 5）"},
      {{"--pieces", "0"}, "第0個分割檔案不在這組分割裡（1 到 5）"},
      {{"--pieces", "1", "--depth", "1"}, "--depth 需要 --bad"},
      {{"--bad", "--depth", "3"}, "--depth 只接受 0、1、2 或 all"},
      {{"--pieces", "1", "--dest", "x", "--beside-source"}, "--dest 與 --beside-source 不能同時指定"},
      {{"--pieces", "1", "--subdirs", "size"}, "--subdirs 只接受 size:MB 或 count:N"},
      {{"--pieces", "1", "--subdir-format", "6"}, "--subdir-format 只接受 0 到 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const CliResult r = Resplit(c.options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "plova-cli: " + c.message + "（請參考 'plova-cli resplit --help'）\n");
  }
  EXPECT_EQ(FilesUnder(setDir), original);
}

}  // namespace
}  // namespace plova
