#include "join/Acceptance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "format/KpxReader.h"
#include "format/KpxWriter.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

TEST(JobCaption, ByMode) {
  EXPECT_EQ(JobCaption(0), "結合錯誤");
  EXPECT_EQ(JobCaption(1), "檢查錯誤");
  EXPECT_EQ(JobCaption(2), "刪除錯誤");
  EXPECT_EQ(JobCaption(3), "");
  EXPECT_EQ(JobCaption(-1), "");
}

// The refusals, in the order they are checked: each row fails exactly one check.
TEST(AcceptIndexFile, RefusalsInOrder) {
  TempDir tmp;
  KpxHeader good;
  good.pieceCount = 1;
  const std::vector<uint8_t> header = EncodeKpxHeader(good);
  WriteFile(tmp / "good.kpx", header);
  WriteFile(tmp / "short.kpx",
            std::vector<uint8_t>(header.begin(), header.begin() + 23));  // magic, but short
  std::vector<uint8_t> wrongMagic = header;
  wrongMagic[3] = 'X';
  WriteFile(tmp / "magic.kpx", wrongMagic);
  fs::create_directory(tmp / "folder.kpx");
  struct Case {
    int mode;
    std::string path;
    bool checkChangeFileName;
    std::string changeFileName;
    std::string refusal;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {1, "", false, "", "請輸入指定KPX檔名"},
      {1, tmp / "none.kpx", false, "", "KPX檔案沒有看到"},
      {1, tmp / "folder.kpx", false, "", "KPX檔案沒有看到"},
      // The name check comes before the file is opened, and only in join mode.
      {0, tmp / "short.kpx", true, "", "請指定一下復原檔名"},
      {0, tmp / "short.kpx", true, "/some/folder/", "請指定一下復原檔名"},
      {1, tmp / "short.kpx", true, "", "KPX檔案無法開啟"},
      {0, tmp / "magic.kpx", false, "", "KPX檔案不存在"},
      {2, tmp / "good.kpx", true, "", ""},
      {0, tmp / "good.kpx", true, "name", ""},
  };
  for (const Case& c : cases) {
    ScriptedHost host;
    JoinInputs in;
    in.checkChangeFileName = c.checkChangeFileName;
    in.changeFileName = c.changeFileName;
    KpxReader reader;
    KpxHeader read;
    const bool accepted = AcceptIndexFile(c.mode, c.path, EmbeddedState{}, JobCaption(c.mode), in, host, reader, read);
    SCOPED_TRACE(c.path + " mode " + std::to_string(c.mode));
    EXPECT_EQ(accepted, c.refusal.empty());
    if (c.refusal.empty()) {
      EXPECT_TRUE(host.reports.empty());
      EXPECT_EQ(read.pieceCount, 1);
      EXPECT_EQ(reader.Position(), 24);
    } else {
      ASSERT_EQ(host.reports.size(), 1u);
      EXPECT_EQ(host.reports[0].text, c.refusal);
      EXPECT_EQ(host.reports[0].caption, JobCaption(c.mode));
      EXPECT_EQ(host.reports[0].icon, IconKind::Error);
      EXPECT_FALSE(reader.IsOpen());
    }
  }
}

// In join mode changeFileName is cut to its name part in the box itself, before the header is
// read (so also when the index is then refused); other modes leave it alone.
TEST(AcceptIndexFile, CutsChangeFileNameInJoinMode) {
  TempDir tmp;
  WriteFile(tmp / "bad.kpx", std::string(30, 'x'));
  ScriptedHost host;
  KpxReader reader;
  KpxHeader h;
  JoinInputs in;
  in.changeFileName = "/home/user/out/restored.bin";
  EXPECT_FALSE(AcceptIndexFile(1, tmp / "bad.kpx", EmbeddedState{}, "檢查錯誤", in, host, reader, h));
  EXPECT_EQ(in.changeFileName, "/home/user/out/restored.bin");
  EXPECT_FALSE(AcceptIndexFile(0, tmp / "bad.kpx", EmbeddedState{}, "結合錯誤", in, host, reader, h));
  EXPECT_EQ(in.changeFileName, "restored.bin");
  EXPECT_EQ(host.reports.back().text, "KPX檔案不存在");
}

class PieceSearch : public ::testing::Test {
 protected:
  void Put(const std::string& relative) {
    fs::create_directories(fs::path(tmp / relative).parent_path());
    WriteFile(tmp / relative, relative);
  }
  std::string Found(int modeSubDir3, const std::string& name = "piece") {
    std::string path = tmp / name;
    FindPiece(modeSubDir3, path);
    return path.substr(tmp.path().size() + 1);
  }
  TempDir tmp;
};

// Item 1 "往下1層", 2 "往下2層", 3 "全部" (no limit); a piece not found stays beside the index.
TEST_F(PieceSearch, DepthsOfModeSubDir3) {
  Put("a/b/piece");
  Put("a/b/c/three");
  Put("a/b/c/d/e/deep");
  const struct {
    const char* name;
    std::string found[4];  // by modeSubDir3
  } cases[] = {
      {"piece", {"piece", "piece", "a/b/piece", "a/b/piece"}},
      {"three", {"three", "three", "three", "a/b/c/three"}},
      {"deep", {"deep", "deep", "deep", "a/b/c/d/e/deep"}},
  };
  for (const auto& c : cases) {
    for (int mode = 0; mode < 4; ++mode)
      EXPECT_EQ(Found(mode, c.name), c.found[mode]) << c.name << " " << mode;
  }
  // A file beside the index always wins, even with a copy below.
  Put("piece");
  EXPECT_EQ(Found(3), "piece");
}

// Depth first in byte-wise order: the first folder that holds the piece at any allowed depth wins
// before later siblings are looked at; folders beginning with "." and links to folders are not
// entered; a folder named like the piece is not a piece.
TEST_F(PieceSearch, FirstListedFolderWins) {
  Put("B/x/piece");
  Put("a/piece");
  Put("A/y/z/other");
  EXPECT_EQ(Found(3), "B/x/piece");  // "B" (0x42) lists before "a" (0x61)
  EXPECT_EQ(Found(1), "a/piece");    // at depth 1 only direct subfolders hold it
  Put(".hidden/only");
  EXPECT_EQ(Found(3, "only"), "only");
  fs::create_directories(tmp / "real");
  Put("real/linked");
  fs::create_directory_symlink(tmp / "real", tmp / "0link");
  fs::create_directory_symlink(tmp.path(), tmp / "real/loop");  // a circle, had it been followed
  EXPECT_EQ(Found(3, "linked"), "real/linked");
  EXPECT_EQ(Found(3, "missing"), "missing");
  fs::create_directories(tmp / "C/dirpiece");
  Put("D/dirpiece");
  EXPECT_EQ(Found(3, "dirpiece"), "D/dirpiece");
}

// The job's locator: stored names first, then the Big5-decoded form; unsafe names touch nothing.
TEST_F(PieceSearch, LocatorNamesAndSafety) {
  Put("sub/p.001");
  PieceLocator locator(tmp.path() + "/", 1);
  std::string path;
  EXPECT_TRUE(locator.Locate("p.001", path));
  EXPECT_EQ(path, tmp / "sub/p.001");
  EXPECT_TRUE(locator.Locate("gone", path));
  EXPECT_EQ(path, tmp / "gone");
  for (const std::string& bad :
       std::vector<std::string>{"../p.001", "sub/p.001", ".", "..", "", std::string("a\0b", 3)}) {
    EXPECT_FALSE(locator.Locate(bad, path)) << bad;
    EXPECT_EQ(path, "");
  }
  // "分割" in Big5 is A4 C0 B3 CE; a set made on Windows stores those bytes.
  const std::string big5 = "\xA4\xC0\xB3\xCE.001";
  Put("sub/分割.001");
  EXPECT_TRUE(locator.Locate(big5, path));
  EXPECT_EQ(path, tmp / "sub/分割.001");
  WriteFile(tmp / big5, "stored");  // the stored bytes win when both exist
  EXPECT_TRUE(locator.Locate(big5, path));
  EXPECT_EQ(path, tmp / big5);
}

}  // namespace
}  // namespace plova
