// Every plova-cli job tells a failure once: one report line (or one line of its own), never
// none, never a second after the first.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::PatternBytes;
using test::ReadTextFile;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

// The lines of err that begin a report ("結合錯誤: …", "外掛檔案讀取錯誤: …") or a line of the
// command's own ("plova-cli: …"); a report's further lines begin otherwise.
int ReportLines(const std::string& err) {
  static const std::regex start("^(plova-cli|\\S*(錯誤|結束)) *: ");
  std::istringstream lines(err);
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += std::regex_search(line, start) ? 1 : 0;
  return count;
}

TEST(OneReportCli, EveryFailingJobReportsOnce) {
  TempDir tmp;
  const std::string set = tmp / "set";
  const std::string index = set + "/m.KPX";
  fs::create_directory(set);
  WriteFile(tmp / "movie.bin", PatternBytes(30000, 3));
  const CliResult split = RunCli({"split", tmp / "movie.bin", "-o", index, "-n", "3"});
  ASSERT_EQ(split.status, 0) << split.err;
  // A list whose restored-file digest is not the file's: the join makes the file and refuses it.
  const std::string list = ReadTextFile(set + "/m.sha256");
  const size_t restored = list.find("# restored block: ");
  ASSERT_NE(restored, std::string::npos);
  std::string wrong = list;
  wrong[restored + 18] = wrong[restored + 18] == '0' ? '1' : '0';
  fs::create_directory(tmp / "wrong");
  for (const auto& e : fs::directory_iterator(set)) fs::copy(e.path(), tmp / "wrong" / e.path().filename());
  WriteFile(tmp / "wrong/m.sha256", wrong);
  // A check report cut short (no rule line) and one without bad pieces.
  WriteFile(tmp / "cut.LOG", std::string("×：m000.pdf\r\n"));
  WriteFile(tmp / "clean.LOG", std::string("○：m000.pdf\r\n====\r\n"));
  WriteFile(tmp / "urls.txt", std::string("http://h/m000.pdf\n"));
  WriteFile(tmp / "pic.jpg", std::string("jpg"));
  fs::create_directory(tmp / "out");
  setenv("PLOVA_DATA_DIR", (tmp / "data").c_str(), 1);

  const struct {
    std::vector<std::string> args;
    int status;
    const char* first;  // how the one line begins
  } cases[] = {
      {{"join", index, "--dest", tmp / "missing"}, 1, "結合錯誤: "},
      {{"join", tmp / "wrong/m.KPX", "--dest", tmp / "out"}, 1, "結合錯誤: 復原的檔案和SHA-256清單不符"},
      {{"check", tmp / "none.KPX"}, 1, "檢查錯誤"},
      {{"delete", index}, 1, "plova-cli: "},
      {{"info", tmp / "none.KPX"}, 1, "資訊檢查錯誤: "},
      {{"split", tmp / "none.bin", "-n", "2"}, 1, "分割錯誤"},
      {{"split", tmp / "movie.bin", "-o", tmp / "no/such/m.KPX"}, 1, "分割錯誤: 分割已經停下來了"},
      {{"split", tmp / "movie.bin", "-o", tmp / "d.KPX", "--plugin", "Dogs"}, 1, "外掛檔案讀取錯誤: "},
      {{"resplit", index, tmp / "none.bin", "--pieces", "1"}, 1, "再分割錯誤: "},
      {{"urls", tmp / "none.LOG", tmp / "urls.txt", tmp / "out.LST"}, 1, "URL抽出錯誤: "},
      {{"urls", tmp / "cut.LOG", tmp / "urls.txt", tmp / "out.LST"}, 1, "URL抽出錯誤: 已經停止"},
      {{"urls", tmp / "clean.LOG", tmp / "urls.txt", tmp / "out.LST"}, 1, "URL抽出錯誤: 錯誤檔案沒有顯示出來"},
      {{"plugin", "extract", "Dogs"}, 1, "外掛檔案讀取錯誤: "},
      {{"plugin", "make", "Dogs", tmp / "none.jpg", "--comment", "c"}, 1, "plova-cli: "},
      {{"plugin", "make", "Dogs", tmp / "pic.jpg"}, 1, "儲存錯誤: 請輸入註解"},
      {{"repair", index}, 1, "修復錯誤: "},
  };
  for (const auto& c : cases) {
    const CliResult r = RunCli(c.args);
    SCOPED_TRACE(c.args[0] + " " + c.first + "\n" + r.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(ReportLines(r.err), 1);
    EXPECT_EQ(r.err.rfind(c.first, 0), 0u);
  }
  EXPECT_FALSE(fs::exists(tmp / "out.LST"));
  EXPECT_FALSE(fs::exists(tmp / "out/movie.bin"));
  unsetenv("PLOVA_DATA_DIR");
}

}  // namespace
}  // namespace plova
