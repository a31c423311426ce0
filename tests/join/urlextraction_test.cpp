#include "join/UrlExtraction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "join/SetOwnFiles.h"
#include "platform/TextCodec.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::ReadTextFile;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

const std::vector<std::string> kReport = {
    "×：a.001", "○：a.002", "△：a.003", "▲：b.004", "====================", "×：其他     1",
};

// Only bad pieces above the rule line are looked up, each for the first line whose name after
// its last "/" matches ignoring ASCII case, whatever the line ends.
TEST(UrlExtraction, FirstMatchingLinePerBadPieceInReportOrder) {
  const std::string list =
      "http://h/x/a.003\r\n\r\nhttp://h/y/A.001\rhttp://h/z/a.001\nhttp://h/b.004/\nftp://other/a.002";
  const auto bad = BadPiecesOfReport(kReport);
  EXPECT_TRUE(bad.ruleLineFound);
  ASSERT_EQ(bad.names, (std::vector<std::string>{"a.001", "a.003", "b.004"}));
  EXPECT_EQ(UrlListFor(bad.names, list),
            (std::vector<std::string>{"http://h/y/A.001", "http://h/x/a.003", "NotFound : b.004"}));
  // No "/" at all: nothing matches.
  EXPECT_EQ(UrlListFor({"a.001"}, "a.001\r\n"), std::vector<std::string>{"NotFound : a.001"});
}

// A line's name is what follows its last "/"; only ASCII letters are folded.
TEST(UrlExtraction, OnlyTheWholeLastPartOfALineIsItsName) {
  const struct {
    const char* line;
    const char* name;
    bool match;
  } cases[] = {
      {"http://h/p/a.001", "A.001", true},  {"http://h/a.001/", "a.001", false},
      {"a.001", "a.001", false},            {"http://h/xa.001", "a.001", false},
      {"/a.001", "a.001", true},            {"http://h/片.001", "片.001", true},
      {"http://h/a.0011", "a.001", false},  {"http://h/\xC3\x89.001", "\xC3\xA9.001", false},
      {"http://h/a.001?x=1", "a.001", false},
  };
  for (const auto& c : cases) {
    const std::string want = c.match ? c.line : std::string("NotFound : ") + c.name;
    EXPECT_EQ(UrlListFor({c.name}, c.line), std::vector<std::string>{want}) << c.line << " " << c.name;
  }
}

// The job's refusals come before the files are asked for, each reported once; a report cut short
// by a stop is taken whole only after a Yes; a No or no file chosen is a stop, never silent.
TEST(UrlExtraction, JobReportsEveryWayItWritesNothingOnce) {
  TempDir tmp;
  WriteFile(tmp / "urls.txt", std::string("http://h/a.002\n"));
  const std::vector<std::string> empty, clean = {"○：a.001", "====", "×：a.002"}, cut = {"○：a.001", "×：a.002"};
  const struct {
    const std::vector<std::string>* lines;
    std::vector<bool> answers;
    bool choose;
    UrlJobOutcome outcome;
    const char* text;  // the one report; empty: none
  } cases[] = {
      {&empty, {}, true, UrlJobOutcome::Refused, "沒有經過檢查的話沒辦法把URL抽出喔"},
      {&clean, {}, true, UrlJobOutcome::Refused, "錯誤檔案沒有顯示出來"},
      {&cut, {false}, true, UrlJobOutcome::Stopped, "已經停止"},
      {&cut, {true}, false, UrlJobOutcome::Stopped, "已經停止"},
      {&cut, {true}, true, UrlJobOutcome::Written, ""},
      {nullptr, {}, true, UrlJobOutcome::Refused, "無法讀取"},
  };
  for (const auto& c : cases) {
    ScriptedHost host;
    host.yesNoAnswers.assign(c.answers.begin(), c.answers.end());
    int asked = 0;
    UrlJobRequest in;
    in.reportLines = c.lines;
    in.reportPath = tmp / "none.LOG";
    in.choosePaths = [&](std::string& list, std::string& output) {
      ++asked;
      list = tmp / "urls.txt";
      output = tmp / "out.LST";
      return c.choose;
    };
    EXPECT_EQ(RunUrlJob(in, host), c.outcome) << c.text;
    EXPECT_EQ(host.questions.size(), c.answers.size()) << c.text;
    if (*c.text == 0) {
      EXPECT_TRUE(host.reports.empty());
      EXPECT_EQ(ReadTextFile(tmp / "out.LST"), "http://h/a.002\r\n");
    } else {
      ASSERT_EQ(host.reports.size(), 1u) << c.text;
      EXPECT_NE(host.Only().text.find(c.text), std::string::npos) << host.Only().text;
      EXPECT_EQ(host.Only().caption, UrlErrorCaption);
      EXPECT_EQ(asked, c.outcome == UrlJobOutcome::Stopped && c.answers == std::vector<bool>{true} ? 1 : 0);
    }
  }
}

// The files: the output with CR LF ends, a list that cannot be read or an output that cannot be
// written reported, and a report saved in Big5 by an older program read back.
TEST(UrlExtraction, FilesInAndOut) {
  TempDir tmp;
  WriteFile(tmp / "urls.txt", std::string("http://h/a.001\nhttp://h/a.003"));
  ScriptedHost host;
  ASSERT_TRUE(
      ExtractUrls(tmp / "out.LST", tmp / "urls.txt", {"a.001", "c"}, SetOwnFiles::OfNames({}, {}), host));
  EXPECT_EQ(ReadTextFile(tmp / "out.LST"), "http://h/a.001\r\nNotFound : c\r\n");
  EXPECT_TRUE(host.reports.empty());

  EXPECT_FALSE(ExtractUrls(tmp / "out.LST", tmp / "none.txt", {"a"}, SetOwnFiles::OfNames({}, {}), host));
  EXPECT_EQ(host.Only().text, tmp / "none.txt" + "無法讀取");
  host = ScriptedHost();
  EXPECT_FALSE(ExtractUrls(tmp / "no/out.LST", tmp / "urls.txt", {"a"}, SetOwnFiles::OfNames({}, {}), host));
  EXPECT_EQ(host.Only().text, tmp / "no/out.LST" + "無法開啟");

  ASSERT_TRUE(SaveReport(tmp / "x.LOG", kReport));
  std::vector<std::string> read;
  ASSERT_TRUE(ReadSavedReport(tmp / "x.LOG", read));
  EXPECT_EQ(read, kReport);
  WriteFile(tmp / "old.LOG", Utf8ToBig5("×：a.001\r\n====\r\n"));
  ASSERT_TRUE(ReadSavedReport(tmp / "old.LOG", read));
  EXPECT_EQ(read, (std::vector<std::string>{"×：a.001", "===="}));
}

}  // namespace
}  // namespace plova
