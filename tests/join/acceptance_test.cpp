#include "join/Acceptance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "format/EmbeddedIndex.h"
#include "format/KpxReader.h"
#include "format/KpxWriter.h"
#include "platform/Paths.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

TEST(JobCaption, ByMode) {
  EXPECT_EQ(JobCaption(JoinMode::Join), "結合錯誤");
  EXPECT_EQ(JobCaption(JoinMode::Check), "檢查錯誤");
  EXPECT_EQ(JobCaption(JoinMode::Delete), "刪除錯誤");
  EXPECT_EQ(JobCaption(static_cast<JoinMode>(3)), "");
  EXPECT_EQ(JobCaption(static_cast<JoinMode>(-1)), "");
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
    JoinMode mode;
    std::string path;
    bool renameRestored;
    std::string restoredName;
    std::string refusal;  // empty: accepted
  };
  const JoinMode join = JoinMode::Join, check = JoinMode::Check;
  const std::vector<Case> cases = {
      {check, "", false, "", "請輸入指定KPX檔名"},
      {check, tmp / "none.kpx", false, "", "KPX檔案沒有看到"},
      {check, tmp / "folder.kpx", false, "", "KPX檔案沒有看到"},
      // The name check comes before the file is opened, and only in join mode.
      {join, tmp / "short.kpx", true, "", "請指定一下復原檔名"},
      {join, tmp / "short.kpx", true, "/some/folder/", "請指定一下復原檔名"},
      {check, tmp / "short.kpx", true, "", "KPX檔案無法開啟"},
      {join, tmp / "magic.kpx", false, "", "KPX檔案不存在"},
      {JoinMode::Delete, tmp / "good.kpx", true, "", ""},
      {join, tmp / "good.kpx", true, "name", ""},
  };
  for (const Case& c : cases) {
    ScriptedHost host;
    JoinRequest in;
    in.renameRestored = c.renameRestored;
    in.restoredName = c.restoredName;
    KpxReader reader;
    KpxHeader read;
    const bool accepted =
        AcceptIndexFile(c.mode, c.path, EmbeddedState{}, JobCaption(c.mode), in, host, reader, read);
    SCOPED_TRACE(c.path + " mode " + std::to_string(static_cast<int>(c.mode)));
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

// A piece that ends with an index too short for its header carries that index all the same: the
// job refuses it as unreadable, never reads the piece itself as an index.
TEST(AcceptIndexFile, ShortEmbeddedIndexIsUnreadable) {
  TempDir tmp;
  WriteFile(tmp / "p.001", std::string(100, 'd'));
  WriteFile(tmp / "short.kpx", std::string("KPX\0short", 10));
  ScriptedHost host;
  ASSERT_EQ(EmbedIndex(tmp / "p.001", tmp / "short.kpx", false, host), EmbedResult::Done);
  EmbeddedState embedded;
  LoadEmbeddedIndex(tmp / "p.001", embedded);
  ASSERT_TRUE(embedded.present());
  EXPECT_EQ(embedded.EmbeddedExtra, 14);
  JoinRequest in;
  KpxReader reader;
  KpxHeader h;
  EXPECT_FALSE(AcceptIndexFile(JoinMode::Check, tmp / "p.001", embedded, "檢查錯誤", in, host, reader, h));
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0].text, "KPX檔案無法開啟");
}

// In join mode restoredName is cut to its name part in the request itself, before the header is
// read (so also when the index is then refused); other modes leave it alone.
TEST(AcceptIndexFile, CutsRestoredNameInJoinMode) {
  TempDir tmp;
  WriteFile(tmp / "bad.kpx", std::string(30, 'x'));
  ScriptedHost host;
  KpxReader reader;
  KpxHeader h;
  JoinRequest in;
  in.restoredName = "/home/user/out/restored.bin";
  EXPECT_FALSE(
      AcceptIndexFile(JoinMode::Check, tmp / "bad.kpx", EmbeddedState{}, "檢查錯誤", in, host, reader, h));
  EXPECT_EQ(in.restoredName, "/home/user/out/restored.bin");
  EXPECT_FALSE(
      AcceptIndexFile(JoinMode::Join, tmp / "bad.kpx", EmbeddedState{}, "結合錯誤", in, host, reader, h));
  EXPECT_EQ(in.restoredName, "restored.bin");
  EXPECT_EQ(host.reports.back().text, "KPX檔案不存在");
}

class PieceLookup : public ::testing::Test {
 protected:
  void Put(const std::string& relative) {
    fs::create_directories(fs::path(tmp / relative).parent_path());
    WriteFile(tmp / relative, relative);
  }
  // A locator of its own: the tree is listed as it is now.
  std::string Found(PieceSearch search, const std::string& name = "piece") {
    std::string path;
    EXPECT_TRUE(PieceLocator(tmp.path() + "/", search).Locate(name, path));
    return path.substr(tmp.path().size() + 1);
  }
  TempDir tmp;
};

// One level, two levels, all levels (no limit); a piece not found stays beside the index.
TEST_F(PieceLookup, DepthsOfTheSearch) {
  Put("a/b/piece");
  Put("a/b/c/three");
  Put("a/b/c/d/e/deep");
  const struct {
    const char* name;
    std::string found[4];  // by PieceSearch
  } cases[] = {
      {"piece", {"piece", "piece", "a/b/piece", "a/b/piece"}},
      {"three", {"three", "three", "three", "a/b/c/three"}},
      {"deep", {"deep", "deep", "deep", "a/b/c/d/e/deep"}},
  };
  for (const auto& c : cases) {
    for (int search = 0; search < 4; ++search)
      EXPECT_EQ(Found(static_cast<PieceSearch>(search), c.name), c.found[search]) << c.name << " " << search;
  }
  // A file beside the index always wins, even with a copy below.
  Put("piece");
  EXPECT_EQ(Found(PieceSearch::AllLevels), "piece");
}

// Depth first in byte-wise order: the first folder that holds the piece at any allowed depth wins
// before later siblings are looked at; folders beginning with "." and links to folders are not
// entered; a folder named like the piece is not a piece.
TEST_F(PieceLookup, FirstListedFolderWins) {
  Put("B/x/piece");
  Put("a/piece");
  Put("A/y/z/other");
  EXPECT_EQ(Found(PieceSearch::AllLevels), "B/x/piece");  // "B" (0x42) lists before "a" (0x61)
  EXPECT_EQ(Found(PieceSearch::OneLevel), "a/piece");     // at depth 1 only direct subfolders hold it
  Put(".hidden/only");
  EXPECT_EQ(Found(PieceSearch::AllLevels, "only"), "only");
  fs::create_directories(tmp / "real");
  Put("real/linked");
  fs::create_directory_symlink(tmp / "real", tmp / "0link");
  fs::create_directory_symlink(tmp.path(), tmp / "real/loop");  // a circle, had it been followed
  EXPECT_EQ(Found(PieceSearch::AllLevels, "linked"), "real/linked");
  EXPECT_EQ(Found(PieceSearch::AllLevels, "missing"), "missing");
  fs::create_directories(tmp / "C/dirpiece");
  Put("D/dirpiece");
  EXPECT_EQ(Found(PieceSearch::AllLevels, "dirpiece"), "D/dirpiece");
}

// The job's locator: stored names first, then the Big5-decoded form; unsafe names touch nothing.
TEST_F(PieceLookup, LocatorNamesAndSafety) {
  Put("sub/p.001");
  Put("sub/分割.001");  // the tree is listed once per job: what the job looks for is there first
  PieceLocator locator(tmp.path() + "/", PieceSearch::OneLevel);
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
  EXPECT_TRUE(locator.Locate(big5, path));
  EXPECT_EQ(path, tmp / "sub/分割.001");
  WriteFile(tmp / big5, "stored");  // the stored bytes win when both exist
  EXPECT_TRUE(locator.Locate(big5, path));
  EXPECT_EQ(path, tmp / big5);
}

// The walk the locator's map stands for, one folder after the other: what the search finds.
bool WalkFinds(std::optional<int> depth, std::string& path) {
  if (FileExists(path)) return true;
  if (depth == 0) return false;
  const std::string folder = FolderPart(path);
  std::vector<std::string> subs;
  for (const std::string& name : test::NamesIn(folder.empty() ? "." : folder)) {
    struct stat st;
    if (name[0] != '.' && lstat((folder + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) subs.push_back(name);
  }
  for (const std::string& sub : subs) {
    std::string candidate = folder + sub + "/" + NamePart(path);
    if (WalkFinds(depth ? std::optional<int>(*depth - 1) : std::nullopt, candidate)) {
      path = candidate;
      return true;
    }
  }
  return false;
}

// A set whose names are in several folders at several depths, some deleted while a locator is
// in use: every depth finds each name where the folder-by-folder walk finds it.
TEST_F(PieceLookup, SamePlacesAsTheWalk) {
  const char* files[] = {"a/p1",   "a/b/p1", "B/p1",     "B/c/d/p2", "a/b/p2", "z/p2",   "z/y/x/w/p3",
                         "0/p3",   "p4",     "a/p4",     "a/b/c/p5", "a/b/p5", ".h/p6",  "m/p6",
                         "m/n/p7", "A/p7",   "a/B/b/p7", "k/p8/x",   "l/p8",   "q/r/s/p9"};
  for (const char* f : files) Put(f);
  fs::create_directory_symlink(tmp / "a", tmp / "0a");  // a link to a folder is not entered
  const std::vector<std::string> names = {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "none"};
  for (int search = 0; search < 4; ++search) {
    const auto kind = static_cast<PieceSearch>(search);
    PieceLocator locator(tmp.path() + "/", kind);
    auto compare = [&] {
      for (const std::string& name : names) {
        std::string walked = tmp / name;
        WalkFinds(SearchDepth(kind), walked);
        std::string located;
        ASSERT_TRUE(locator.Locate(name, located));
        EXPECT_EQ(located, walked) << name << " at depth " << search;
      }
    };
    compare();
    // Deleted by the job after the first look: the next place is found, as a walk made now would.
    fs::remove(tmp / "B/p1");
    fs::remove(tmp / "a/b/p5");
    compare();
    Put("B/p1");
    Put("a/b/p5");
  }
}

}  // namespace
}  // namespace plova
