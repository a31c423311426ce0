// plova-cli in the user's language: English under an English locale (nothing Chinese but the
// user's own names), the program's Chinese under zh_TW, C and nothing set, and the same files
// whatever the language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "CliRun.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

constexpr const char* kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// plova-cli's environment for one test: the four variables as given (null: unset).
class Locale {
 public:
  Locale(const char* language, const char* lang) {
    for (const char* name : kLocaleVariables) ::unsetenv(name);
    if (language) ::setenv("LANGUAGE", language, 1);
    if (lang) ::setenv("LANG", lang, 1);
  }
  ~Locale() {
    for (const char* name : kLocaleVariables) ::unsetenv(name);
  }
};

// A Chinese character: Han or CJK punctuation, once the report marks (the same in every
// language) and the names given are taken out.
bool HoldsChinese(std::string text, const std::vector<std::string>& names = {}) {
  for (const std::string& cut : names) {
    for (size_t at; (at = text.find(cut)) != std::string::npos;) text.erase(at, cut.size());
  }
  for (const char* mark : {"○：", "△：", "▲：", "×："}) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.erase(at, std::string(mark).size());
  }
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // UTF-8 lead bytes of U+3000..U+9FFF and U+FF00..U+FFEF.
    if ((b >= 0xE3 && b <= 0xE9) || (b == 0xEF && static_cast<unsigned char>(text[i + 1]) >= 0xBC)) return true;
  }
  return false;
}

std::string Shown(const CliResult& r) { return r.out + r.err; }

// A set of two pieces, one of them gone, with its report saved, in folder: every command a user
// runs on it, each output checked.
TEST(EnglishCli, EveryCommandSpeaksEnglish) {
  Locale english(nullptr, "en_US.UTF-8");
  TempDir tmp;
  WriteFile(tmp / "movie.bin", std::string(300000, 'x'));
  const std::string index = tmp / "movie.KPX";
  std::vector<std::vector<std::string>> commands = {
      {"--help"},
      {"split", "--help"},
      {"split", tmp / "movie.bin", "--crc-list", "--sha256-list", "--comment", "備註"},
      {"info", index},
      {"check", index},
      {"join", index, "--dest", tmp / "out"},
      {"plugin", "list"},
      {"repair", index},
      {"info", tmp / "none.KPX"},
      {"frobnicate"},
  };
  fs::create_directory(tmp / "out");
  for (const auto& args : commands) {
    const CliResult r = RunCli(args);
    EXPECT_FALSE(HoldsChinese(Shown(r), {"備註"})) << args[0] << ":\n" << Shown(r);
  }
  fs::remove(tmp / "movie000.pdf");
  const CliResult bad = RunCli({"check", index, "--save-report", tmp / "movie.LOG"});
  EXPECT_NE(bad.out.find("×：movie000.pdf"), std::string::npos) << bad.out;
  EXPECT_FALSE(HoldsChinese(Shown(bad))) << Shown(bad);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"resplit", index, tmp / "movie.bin", "--bad"}, {"delete", index, "-y"}}) {
    const CliResult r = RunCli(args);
    EXPECT_FALSE(HoldsChinese(Shown(r))) << args[0] << ":\n" << Shown(r);
  }

  // A forced join over a damaged piece ends with a notice of its own.
  fs::create_directory(tmp / "forced");
  WriteFile(tmp / "forced/m.bin", std::string(3000, 'y'));
  ASSERT_EQ(RunCli({"split", tmp / "forced/m.bin", "-n", "3", "--no-sha256-list", "-y"}).status, 0);
  {
    std::fstream piece(tmp / "forced/m001.pdf", std::ios::in | std::ios::out | std::ios::binary);
    piece.seekp(10);
    piece.put('Z');
  }
  const CliResult forced = RunCli({"join", tmp / "forced/m.KPX", "--dest", tmp / "out", "-y", "--force"});
  EXPECT_NE(forced.out.find("▲：m001.pdf"), std::string::npos) << Shown(forced);
  EXPECT_FALSE(HoldsChinese(Shown(forced))) << Shown(forced);

  // A report saved in English feeds urls, in either language.
  WriteFile(tmp / "all.txt", std::string("http://h/movie000.pdf\nhttp://h/movie001.pdf\n"));
  const CliResult urls = RunCli({"urls", tmp / "movie.LOG", tmp / "all.txt", tmp / "again.LST"});
  EXPECT_EQ(urls.status, 0) << Shown(urls);
  EXPECT_FALSE(HoldsChinese(Shown(urls))) << Shown(urls);
  Locale chinese(nullptr, "zh_TW.UTF-8");
  EXPECT_EQ(RunCli({"urls", tmp / "movie.LOG", tmp / "all.txt", tmp / "again2.LST"}).status, 0);
  EXPECT_EQ(test::ReadFile(tmp / "again2.LST"), test::ReadFile(tmp / "again.LST"));
  const std::vector<uint8_t> again = test::ReadFile(tmp / "again.LST");
  EXPECT_NE(std::string(again.begin(), again.end()).find("http://h/movie000.pdf"), std::string::npos);
}

// The first of LANGUAGE, LC_ALL, LC_MESSAGES, LANG decides; zh_TW, C.UTF-8 and nothing give the
// program's Chinese.
TEST(EnglishCli, TheLocaleVariablesChooseTheLanguage) {
  TempDir tmp;
  const std::string none = tmp / "none.KPX";
  struct Case {
    const char* language;
    const char* lang;
    const char* want;
  };
  const Case cases[] = {
      {"en", "zh_TW.UTF-8", ": cannot open"},
      {nullptr, "en_GB.UTF-8", ": cannot open"},
      {nullptr, "zh_TW.UTF-8", "無法開啟"},
      {nullptr, "C.UTF-8", "無法開啟"},
      {nullptr, nullptr, "無法開啟"},
      {"zh_TW:en", "en_US.UTF-8", "無法開啟"},
  };
  for (const Case& c : cases) {
    Locale locale(c.language, c.lang);
    const CliResult r = RunCli({"info", none});
    EXPECT_NE(Shown(r).find(std::string(none) + c.want), std::string::npos)
        << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-") << ":\n" << Shown(r);
  }
}

// What a split writes is the same in every language: pieces, index, CRC list, HTML pages and the
// SHA-256 list.
TEST(EnglishCli, TheSetsFilesAreTheSameInEveryLanguage) {
  TempDir tmp;
  const std::string content(700000, 'q');
  for (const char* lang : {"en_US.UTF-8", "zh_TW.UTF-8"}) {
    Locale locale(nullptr, lang);
    const fs::path folder = tmp / std::string(lang);
    fs::create_directory(folder);
    WriteFile(folder / "movie.bin", content);
    fs::last_write_time(folder / "movie.bin", fs::file_time_type(std::chrono::seconds(1700000000)));
    const CliResult r = RunCli({"split", folder / "movie.bin", "--crc-list", "--html", "--sha256-list",
                                "--scramble", "--password", "pw", "--comment", "note"});
    ASSERT_EQ(r.status, 0) << Shown(r);
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tmp / "en_US.UTF-8")) names.push_back(entry.path().filename());
  EXPECT_GE(names.size(), 7u);  // source, index, 3 pieces, CRC list, SHA-256 list, pages
  for (const std::string& name : names) {
    EXPECT_EQ(test::ReadFile(fs::path(tmp / "en_US.UTF-8") / name), test::ReadFile(fs::path(tmp / "zh_TW.UTF-8") / name))
        << name;
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(std::distance(fs::directory_iterator(tmp / "zh_TW.UTF-8"),
                                                            fs::directory_iterator())));
}

// An English sentence: three words of letters in a row, once the paths given are taken out.
// Identifiers ("commentText length"), option names and numbers stay below it.
bool HoldsEnglishSentence(std::string text, const std::vector<std::string>& names = {}) {
  for (const std::string& cut : names) {
    for (size_t at; (at = text.find(cut)) != std::string::npos;) text.erase(at, cut.size());
  }
  return std::regex_search(text, std::regex("[A-Za-z]{2,} [A-Za-z]{2,} [A-Za-z]{2,}"));
}

// The detail a failure carries (the index's fault, the system's reason, the list's and the
// recovery files' faults, the plugin file's) is in the language of the rest of the message.
TEST(EnglishCli, DetailTextsFollowTheLanguage) {
  TempDir tmp;
  const std::string data = tmp / "data";
  fs::create_directories(fs::path(data) / "PLUGINS");
  ::setenv("PLOVA_DATA_DIR", data.c_str(), 1);
  WriteFile(fs::path(data) / "PLUGINS" / "Bad.KPG", std::string("KPG\0", 4) + std::string(14, '\0'));
  WriteFile(tmp / "movie.bin", std::string(300000, 'x'));
  {
    Locale chinese(nullptr, "zh_TW.UTF-8");
    ASSERT_EQ(RunCli({"split", tmp / "movie.bin", "--count", "3"}).status, 0);
  }
  std::vector<uint8_t> cut = test::ReadFile(tmp / "movie.KPX");
  cut.resize(cut.size() - 12);
  WriteFile(tmp / "cut.KPX", cut);
  WriteFile(tmp / "long.KPX", std::string("KPX\0", 4) + std::string(20, '\0') + "\xff\xff");
  WriteFile(tmp / "movie.sha256", std::string("garbage\n"));
  fs::create_directory(tmp / "movie.par2");

  struct Case {
    std::vector<std::string> args;
    const char* english;  // a part of what English shows
    const char* chinese;  // the same part in Chinese
  };
  const Case cases[] = {
      {{"info", tmp / "cut.KPX"}, "truncated at offset", "中斷："},
      {{"info", tmp / "long.KPX"}, "bytes, above the limit of 1999", "位元組，超過上限1999"},
      {{"info", tmp / "none.KPX"}, "cannot open: No such file or directory", "無法開啟：沒有這個檔案或資料夾"},
      {{"split", tmp / "none.bin"}, ": No such file or directory", ": 沒有這個檔案或資料夾"},
      {{"check", tmp / "movie.KPX"}, "line 1: not a digest and a name", "第1行: 不是雜湊值和名稱"},
      {{"repair", tmp / "movie.KPX"}, "movie.par2\" is not a regular file", "movie.par2」不是一般檔案"},
      {{"plugin", "extract", "Bad"}, "entryCount 0", "entryCount是0"},
      {{"info", tmp / "cut.KPX", "--json"}, "truncated at offset", "中斷："},
  };
  const std::vector<std::string> names = {tmp.path(), data};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    {
      Locale english(nullptr, "en_US.UTF-8");
      const std::string shown = Shown(RunCli(c.args));
      EXPECT_NE(shown.find(c.english), std::string::npos) << shown;
      EXPECT_FALSE(HoldsChinese(shown, names)) << shown;
    }
    Locale chinese(nullptr, "zh_TW.UTF-8");
    const std::string shown = Shown(RunCli(c.args));
    EXPECT_NE(shown.find(c.chinese), std::string::npos) << shown;
    EXPECT_FALSE(HoldsEnglishSentence(shown, names)) << shown;
  }
  ::unsetenv("PLOVA_DATA_DIR");
}

// A text that is a message of its own reads on in lower case when it follows a colon; a file
// left out of the plugin list says why in the language of the line.
TEST(EnglishCli, NestedDetailsReadAsPartOfTheSentence) {
  TempDir tmp;
  WriteFile(tmp / "movie.bin", std::string(30000, 'x'));
  ASSERT_EQ(RunCli({"split", tmp / "movie.bin", "-s", "10000", "-u", "B", "--recovery", "50", "-q"}).status, 0);
  std::vector<uint8_t> piece = test::ReadFile(tmp / "movie001.pdf");
  piece[10] ^= 1;
  WriteFile(tmp / "movie001.pdf", piece);
  const std::string data = tmp / "data";
  fs::create_directories(fs::path(data) / "PLUGINS");
  WriteFile(fs::path(data) / "PLUGINS" / "Odd.KPG", std::string(20, 'z'));
  ::setenv("PLOVA_DATA_DIR", data.c_str(), 1);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (tmp / "nothing").c_str(), 1);  // no par2 to be found
  struct Case {
    std::vector<std::string> args;
    const char* english;
    const char* chinese;
  };
  const Case cases[] = {
      {{"repair", tmp / "movie.KPX", "-y"}, "Repair failed: the par2 program was not found;", "修復失敗：找不到par2程式"},
      {{"check", tmp / "movie.KPX"},
       "plova-cli: the recovery files cannot be used: the par2 program was not found;",
       "plova-cli: 修復資料無法使用：找不到par2程式"},
      {{"plugin", "list"}, "Odd.KPG: left out, no \"KPG\" signature", "Odd.KPG：略過，沒有「KPG」標記"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    {
      Locale english(nullptr, "en_US.UTF-8");
      const std::string shown = Shown(RunCli(c.args));
      EXPECT_NE(shown.find(c.english), std::string::npos) << shown;
    }
    Locale chinese(nullptr, "zh_TW.UTF-8");
    const std::string shown = Shown(RunCli(c.args));
    EXPECT_NE(shown.find(c.chinese), std::string::npos) << shown;
    EXPECT_FALSE(HoldsEnglishSentence(shown, {tmp.path()})) << shown;
  }
  ::setenv("PATH", path.c_str(), 1);
  ::unsetenv("PLOVA_DATA_DIR");
}

}  // namespace
}  // namespace plova
