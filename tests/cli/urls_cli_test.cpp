// plova-cli urls on a saved report: the output list, the question of a report cut short, and the
// refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CliRun.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::ReadTextFile;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

TEST(UrlsCli, WritesTheAddressesOfTheBadPieces) {
  TempDir tmp;
  WriteFile(tmp / "x.LOG", std::string("×：a.001\r\n○：a.002\r\n▲：a.003\r\n====================\r\n"));
  WriteFile(tmp / "all.txt", std::string("http://h/a.003\nhttp://h/a.002\n"));
  CliResult r = RunCli({"urls", tmp / "x.LOG", tmp / "all.txt", tmp / "x.LST"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadTextFile(tmp / "x.LST"), "NotFound : a.001\r\nhttp://h/a.003\r\n");

  // Without a rule line: asked, and nobody answers without -y.
  WriteFile(tmp / "cut.LOG", std::string("×：a.001\r\n"));
  r = RunCli({"urls", tmp / "cut.LOG", tmp / "all.txt", tmp / "cut.LST"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(tmp / "cut.LST"));
  r = RunCli({"urls", "-y", tmp / "cut.LOG", tmp / "all.txt", tmp / "cut.LST"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadTextFile(tmp / "cut.LST"), "NotFound : a.001\r\n");

  WriteFile(tmp / "good.LOG", std::string("○：a.001\r\n====\r\n"));
  r = RunCli({"urls", tmp / "good.LOG", tmp / "all.txt", tmp / "g.LST"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "URL抽出錯誤: 錯誤檔案沒有顯示出來\n");
  r = RunCli({"urls", tmp / "none.LOG", tmp / "all.txt", tmp / "g.LST"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "URL抽出錯誤: " + tmp / "none.LOG" + "無法讀取\n");
  EXPECT_EQ(RunCli({"urls", tmp / "x.LOG"}).status, 2);
}

}  // namespace
}  // namespace plova
