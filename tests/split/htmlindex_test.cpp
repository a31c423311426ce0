#include "split/HtmlIndex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "format/PiecePlanning.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::TempDir;
using test::WriteFile;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

const std::string kHead =
    "<HTML>\r\n<HEAD>\r\n"
    "<meta name=\"robots\" content=\"none\">\r\n"
    "<meta name=\"robots\" content=\"noindex,nofollow\">\r\n";

std::string Titled(const std::string& t) {
  return "<TITLE>" + t + "</TITLE></HEAD>\r\n<BODY><CENTER><H2>" + t + "</H2><HR WIDTH=80%>\r\n<BR>\r\n";
}

const std::string kTail = "<BR><HR WIDTH=80%></CENTER></BODY>\r\n</HTML>";

// A data folder holding an html.def, and an output folder for the pages.
class HtmlIndexTest : public ::testing::Test {
 protected:
  void Def(const std::string& ini) { WriteFile(data_ / "html.def", ini); }
  std::string Page(const std::string& name = "index.html") { return test::ReadTextFile(out_ / name); }

  CreateOutcome Begin(HtmlIndex& page) { return BeginHtmlIndex(page, out_.path(), data_.path(), random_); }

  TempDir data_;
  TempDir out_;
  RuntimeRandom random_{12345};
};

// The default file stores "toptitle", but titles come from "title", so the default title shows.
TEST_F(HtmlIndexTest, DefaultDefGivesPersonalWebsite) {
  ASSERT_TRUE(WriteDefaultHtmlDef(data_.path()));
  const std::string def = test::ReadTextFile(data_ / "html.def");
  EXPECT_NE(def.find("toptitle=Personal Website"), std::string::npos) << def;
  EXPECT_NE(def.find("[System]"), std::string::npos) << def;

  HtmlIndex page;
  ASSERT_TRUE(Begin(page));
  EXPECT_EQ(page.Pattern().title, "Personal Website");
  EXPECT_TRUE(page.Pattern().linkname.empty());
  EXPECT_EQ(page.Pattern().tabletag, 0);
  ASSERT_TRUE(EndHtmlIndex(page));
  EXPECT_EQ(Page(), kHead + Titled("Personal Website") + kTail);
}

TEST_F(HtmlIndexTest, DefaultDefKeepsAnExistingFile) {
  Def("[System]\r\nnum=1\r\n[Ptn0]\r\ntitle=Mine\r\n");
  ASSERT_TRUE(WriteDefaultHtmlDef(data_.path()));
  EXPECT_EQ(test::ReadTextFile(data_ / "html.def"), "[System]\r\nnum=1\r\n[Ptn0]\r\ntitle=Mine\r\n");
}

// A whole page, byte for byte: plain links each followed by <BR>, no line break after </HTML>.
// A missing html.def gives every default.
TEST_F(HtmlIndexTest, ExactBytesOfAPlainPage) {
  HtmlIndex page;
  ASSERT_TRUE(Begin(page));
  EXPECT_EQ(page.Path(), out_ / "index.html");
  ASSERT_TRUE(AddHtmlLink(page, "p001.dat"));
  ASSERT_TRUE(AddHtmlLink(page, "100%d%s.dat"));  // names are never format strings
  ASSERT_TRUE(EndHtmlIndex(page));
  EXPECT_EQ(Page(), kHead + Titled("Personal Website") +
                        "<A HREF=\"p001.dat\">p001.dat</A><BR>\r\n"
                        "<A HREF=\"100%d%s.dat\">100%d%s.dat</A><BR>\r\n" +
                        kTail);
}

TEST_F(HtmlIndexTest, FewerThanTwoPatternsAlwaysUsesPtn0) {
  for (const char* system : {"", "[System]\r\nnum=0\r\n", "[System]\r\nnum=1\r\n", "[System]\r\nnum=x\r\n"}) {
    Def(std::string(system) + "[Ptn0]\r\ntitle=zero\r\n[Ptn1]\r\ntitle=one\r\n");
    for (int i = 0; i < 20; ++i) {
      HtmlIndex page;
      ASSERT_TRUE(Begin(page));
      EXPECT_EQ(page.PatternNumber(), 0) << system;
      EXPECT_EQ(page.Pattern().title, "zero") << system;
    }
  }
}

// num = 3: each page picks one of Ptn0..Ptn2; over many pages all three appear and no other.
TEST_F(HtmlIndexTest, ThreePatternsAreAllUsed) {
  Def("[System]\r\nnum=3\r\n[Ptn0]\r\ntitle=zero\r\n[Ptn1]\r\ntitle=one\r\n[Ptn2]\r\ntitle=two\r\n"
      "[Ptn3]\r\ntitle=three\r\n");
  const char* titles[] = {"zero", "one", "two"};
  for (const HtmlReseed reseed : {HtmlReseed::Keep, HtmlReseed::FromClock}) {
    std::set<int> seen;
    for (int i = 0; i < 200 && seen.size() < 3; ++i) {
      HtmlIndex page;
      ASSERT_TRUE(BeginHtmlIndex(page, out_.path(), data_.path(), random_, reseed));
      const int k = page.PatternNumber();
      ASSERT_GE(k, 0);
      ASSERT_LT(k, 3);
      EXPECT_EQ(page.Pattern().title, titles[k]);
      seen.insert(k);
    }
    EXPECT_EQ(seen.size(), 3u);
  }
}

// tabletag 3, 7 pieces: two full rows, a third row with one cell and no </TR>, then </TABLE>.
TEST_F(HtmlIndexTest, TableOfThreeWithSevenPieces) {
  Def("[System]\r\nnum=1\r\n[Ptn0]\r\ntitle=T\r\ntabletag=3\r\n");
  HtmlIndex page;
  ASSERT_TRUE(Begin(page));
  for (int i = 1; i <= 7; ++i) ASSERT_TRUE(AddHtmlLink(page, std::to_string(i)));
  EXPECT_EQ(page.CellCount(), 1);
  ASSERT_TRUE(EndHtmlIndex(page));
  auto cell = [](int i) {
    const std::string n = std::to_string(i);
    return "<TD><A HREF=\"" + n + "\">" + n + "</A></TD>\r\n";
  };
  const std::string body = "<TABLE BORDER>\r\n<TR>\r\n" + cell(1) + cell(2) + cell(3) + "</TR>\r\n<TR>\r\n" +
                           cell(4) + cell(5) + cell(6) + "</TR>\r\n<TR>\r\n" + cell(7) + "</TABLE>\r\n";
  EXPECT_EQ(Page(), kHead + Titled("T") + body + kTail);
}

TEST_F(HtmlIndexTest, TableBelowOneHasOneCellPerRow) {
  Def("[Ptn0]\r\ntabletag=-2\r\n");
  HtmlIndex page;
  ASSERT_TRUE(Begin(page));
  AddHtmlLink(page, "a");
  AddHtmlLink(page, "b");
  ASSERT_TRUE(EndHtmlIndex(page));
  EXPECT_EQ(Page(), kHead + Titled("Personal Website") +
                        "<TABLE BORDER>\r\n"
                        "<TR>\r\n<TD><A HREF=\"a\">a</A></TD>\r\n</TR>\r\n"
                        "<TR>\r\n<TD><A HREF=\"b\">b</A></TD>\r\n</TR>\r\n"
                        "</TABLE>\r\n" +
                        kTail);
}

// imagetag 1 and linkname pics.html: index.html is a finished cover page linking to pics.html
// ("Picture Diary" when no linktitle), and pics.html holds the picture links.
TEST_F(HtmlIndexTest, CoverPageAndLinkedPictures) {
  Def("[System]\r\nnum=1\r\n[Ptn0]\r\ntitle=Home\r\nlinkname=pics.html\r\nimagetag=1\r\n");
  HtmlIndex page;
  ASSERT_TRUE(Begin(page));
  EXPECT_EQ(page.Path(), out_ / "pics.html");
  EXPECT_EQ(Page("index.html"), kHead + Titled("Home") +
                                    "<A HREF=pics.html>Picture Diary</A>\r\n"
                                    "<BR><BR><HR WIDTH=80%></CENTER></BODY>\r\n</HTML>");
  ASSERT_TRUE(AddHtmlLink(page, "001.jpg"));
  ASSERT_TRUE(AddHtmlLink(page, "50%.jpg"));
  ASSERT_TRUE(EndHtmlIndex(page));
  EXPECT_EQ(Page("pics.html"), kHead + Titled("Picture Diary") +
                                   "<A HREF=\"001.jpg\"><IMG SRC=001.jpg></A><BR>\r\n"
                                   "<A HREF=\"50%.jpg\"><IMG SRC=50%.jpg></A><BR>\r\n" +
                                   kTail);
}

TEST_F(HtmlIndexTest, LinkedPageWithTitleAndTable) {
  Def("[Ptn0]\r\nlinkname=list.htm\r\nlinktitle=My Pieces\r\ntabletag=2\r\n");
  HtmlIndex page;
  ASSERT_TRUE(Begin(page));
  AddHtmlLink(page, "x");
  ASSERT_TRUE(EndHtmlIndex(page));
  EXPECT_NE(Page("index.html").find("<A HREF=list.htm>My Pieces</A>\r\n"), std::string::npos);
  EXPECT_EQ(Page("list.htm"), kHead + Titled("My Pieces") +
                                  "<TABLE BORDER>\r\n<TR>\r\n<TD><A HREF=\"x\">x</A></TD>\r\n</TABLE>\r\n" +
                                  kTail);
}

// A linkname from html.def never leads a write outside the split's folder.
TEST_F(HtmlIndexTest, LinkNameStaysInTheFolder) {
  Def("[Ptn0]\r\nlinkname=../../escape.html\r\n");
  HtmlIndex page;
  ASSERT_TRUE(Begin(page));
  EXPECT_EQ(page.Path(), out_ / "escape.html");
  EXPECT_NE(Page("index.html").find("<A HREF=escape.html>"), std::string::npos);
  EXPECT_TRUE(EndHtmlIndex(page));
  EXPECT_TRUE(Exists(out_ / "escape.html"));

  // Names that are no other file fall back to a single page.
  Def("[Ptn0]\r\nlinkname=..\r\n");
  HtmlIndex single;
  ASSERT_TRUE(Begin(single));
  EXPECT_EQ(single.Path(), out_ / "index.html");
  EndHtmlIndex(single);

  // A linked page named index.html takes the cover's place: one page, under the link's title.
  Def("[Ptn0]\r\ntitle=T\r\nlinkname=index.html\r\nlinktitle=LT\r\n");
  HtmlIndex same;
  ASSERT_TRUE(Begin(same));
  EXPECT_EQ(same.Path(), out_ / "index.html");
  ASSERT_TRUE(EndHtmlIndex(same));
  EXPECT_EQ(Page("index.html"), kHead + Titled("LT") + kTail);
}

TEST_F(HtmlIndexTest, UncreatablePagesNameTheirPath) {
  HtmlIndex page;
  const CreateOutcome r = BeginHtmlIndex(page, out_ / "missing", data_.path(), random_);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failedPath, out_ / "missing/index.html");
  EXPECT_FALSE(page.IsOpen());
  EXPECT_FALSE(AddHtmlLink(page, "x"));
  EXPECT_FALSE(EndHtmlIndex(page));

  // The linked page cannot be created (a folder holds its name): index.html stays a cover page.
  Def("[Ptn0]\r\nlinkname=pics.html\r\n");
  ASSERT_EQ(::mkdir((out_ / "pics.html").c_str(), 0700), 0);
  HtmlIndex cover;
  const CreateOutcome r2 = Begin(cover);
  EXPECT_FALSE(r2.ok);
  EXPECT_EQ(r2.failedPath, out_ / "pics.html");
  EXPECT_FALSE(cover.IsOpen());
  const std::string index = Page("index.html");
  EXPECT_EQ(index.substr(index.size() - 7), "</HTML>");
}

// A stopped split never puts its unfinished page in place.
TEST_F(HtmlIndexTest, PageNotPutInPlaceWhenTheRunEnds) {
  {
    HtmlIndex page;
    ASSERT_TRUE(Begin(page));
    AddHtmlLink(page, "a");
  }
  EXPECT_FALSE(std::filesystem::exists(out_ / "index.html"));
}

}  // namespace
}  // namespace plova
