// The re-split: pieces made again from the source and the index come out byte for byte as the
// split made them, and nothing is written before every check has passed.
#include "split/ReSplit.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "format/KpxReader.h"
#include "format/SetRandom.h"
#include "platform/TextCodec.h"
#include "plugin/KpgFile.h"
#include "split/SplitPlain.h"
#include "support/JoinTestSets.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::PatternBytes;
using test::ReadFile;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

constexpr char kDone[] = "檔案制式標準再分割好了";

// Every file under folder, by its path relative to folder.
std::map<std::string, std::vector<uint8_t>> FilesUnder(const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadFile(e.path().string());
  }
  return files;
}

// Three pictures of different sizes; the set's plugin.
LoadedPlugin MakePlugin(const std::string& name = "flowers", size_t secondSize = 150) {
  std::vector<KpgEntry> entries = {
      {"png", PatternBytes(100, 1)}, {"jpg", PatternBytes(secondSize, 2)}, {"gif", PatternBytes(60, 3)}};
  PluginLoad load = LoadPluginBytes(EncodePluginFile("pictures", entries), name);
  EXPECT_TRUE(load.ok()) << load.detail;
  return std::move(load.plugin);
}

class ReSplitTest : public ::testing::Test {
 public:  // the tables of cases change the fixture
  void SetUp() override {
    fs::create_directory(setDir);
    split.sourcePath = tmp / "src.bin";
    split.indexPath = setDir + "/set.KPX";
    split.splitBy = SplitBy::Count;
    split.pieceCountText = "5";
    split.namePrefix = "p";
    split.extensionPattern = "*.pdf";
    split.folderLimitText = "2";
    split.pluginName = "flowers";
    split.comment = "a note";
    request.indexPath = split.indexPath;
    request.sourcePath = split.sourcePath;
    request.destination = ReSplitDestination::BesideIndex;
    request.pluginName = "flowers";
  }

  void Source(size_t size) {
    source = PatternBytes(size, 7);
    WriteFile(split.sourcePath, source);
  }

  // Splits by `split`; the run must succeed.
  void Split(bool disguised = false) {
    ScriptedHost host;
    RuntimeRandom runtimeRandom(99);
    SetRandom setRandom;
    SplitContext ctx{host, runtimeRandom, setRandom, tmp / "data", HtmlReseed::Keep, {}};
    ctx.plugin = &plugin;
    SplitOutputs out;
    if (disguised) {
      SplitDisguised(SplitMode::Full, split, ctx, out);
    } else {
      SplitPlain(SplitMode::Full, split, ctx, out);
    }
    ASSERT_EQ(host.reports.size(), 1u);
    ASSERT_EQ(host.reports[0].caption, "分割結束") << host.reports[0].text;
    pieceCount = static_cast<int>(out.pieces.entries.size());
  }

  // A fresh request for a set made by test::MakeSet, its source at sourcePath, the pieces made
  // again beside the index: ticked are those given.
  void RequestFor(const test::MadeSet& set, const std::string& sourcePath, const std::vector<int>& ticked) {
    request = {};
    request.indexPath = set.indexPath;
    request.sourcePath = sourcePath;
    request.destination = ReSplitDestination::BesideIndex;
    pieceCount = static_cast<int>(set.index.pieces.size());
    Tick(ticked);
  }

  // Ticks exactly the given pieces (0-based) of a set of pieceCount pieces.
  void Tick(const std::vector<int>& pieces) {
    request.ticked.assign(static_cast<size_t>(pieceCount), false);
    for (int i : pieces) request.ticked[static_cast<size_t>(i)] = true;
  }

  void Run() {
    host = ScriptedHost();
    host.passwordAnswers = passwordAnswers;
    host.stopAfterPolls = stopAfterPolls;
    SetRandom setRandom;
    ReSplitContext ctx{host, setRandom, withPlugin, {}};
    written.clear();
    ctx.pieceWritten = [this](int i) { written.push_back(i); };
    ReSplit(request, ctx, out);
  }

  void ExpectReport(const std::string& text, const char* caption = "再分割錯誤") {
    ASSERT_EQ(host.reports.size(), 1u) << (host.reports.empty() ? "" : host.reports[0].text);
    EXPECT_EQ(host.reports[0].text, text);
    EXPECT_EQ(host.reports[0].caption, caption);
  }

  TempDir tmp;
  const std::string setDir = tmp / "set";
  LoadedPlugin plugin = MakePlugin();
  const LoadedPlugin* withPlugin = &plugin;
  SplitRequest split;
  ReSplitRequest request;
  ReSplitOutputs out;
  ScriptedHost host;
  std::deque<std::string> passwordAnswers;
  int stopAfterPolls = -1;
  std::vector<int> written;
  std::vector<uint8_t> source;
  int pieceCount = 0;
};

// One kind of set, split and then partly lost.
struct SetCase {
  const char* name;
  bool scramble = false;
  const char* password = "";
  bool embed = false;
  bool disguised = false;
  bool subfolders = false;
  FolderLimit limit = FolderLimit::PieceCount;
  const char* limitText = "2";
  size_t sourceSize = 5000;
  const char* pieces = "5";
  bool chunked = false;
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class ReSplitSets : public ReSplitTest, public ::testing::WithParamInterface<SetCase> {};

const SetCase kSetCases[] = {
    {"Plain"},
    {"Scrambled", true},
    {"PasswordScrambled", true, "secret"},
    {"PasswordOnly", false, "%41%42"},
    {"Embedded", false, "", true},
    {"EmbeddedScrambledWithPassword", true, "pw", true},
    {"Disguised", false, "", false, true},
    {"DisguisedScrambledEmbedded", true, "pw", true, true},
    {"SubfoldersByCount", true, "", false, false, true},
    // 400,000-byte pieces: two fit in 1 MiB, three do not.
    {"SubfoldersBySize", false, "", false, false, true, FolderLimit::Size, "1", 2000000},
    {"DisguisedSubfoldersBySize", true, "", false, true, true, FolderLimit::Size, "1", 2000000},
    // Two pieces' data (524,268 bytes each) fit in 1 MiB, two piece files with their pictures do
    // not: the pieces come back into the folders the split gave them only if pictures count.
    {"DisguisedSubfoldersCountingPictures", false, "", false, true, true, FolderLimit::Size, "1", 4 * 524268,
     "4"},
    // Pieces of exactly the folder limit: one to a folder, accepted by the split and the re-split.
    {"PiecesOfExactlyTheFolderLimit", false, "", false, false, true, FolderLimit::Size, "1", 4 << 20, "4"},
    // Pieces of several blocks, written in chunks: the keystream runs on across the blocks.
    {"ScrambledPiecesOfManyBlocks", true, "", false, false, false, FolderLimit::Size, "1", 7 << 20, "4",
     true},
};

INSTANTIATE_TEST_SUITE_P(Sets, ReSplitSets, ::testing::ValuesIn(kSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pieces 2 and 4 (and the last one of an embedded set) are lost; made again from the source and
// the index, every piece file is byte for byte the split's, in the split's folder, and nothing
// else is there.
TEST_P(ReSplitSets, LostPiecesComeBackByteForByte) {
  const SetCase& c = GetParam();
  Source(c.sourceSize);
  split.scramble = c.scramble;
  split.password = c.password;
  split.embedIndex = c.embed;
  split.useSubfolders = c.subfolders;
  split.folderLimit = c.limit;
  split.folderLimitText = c.limitText;
  split.subfolderNaming = SubfolderNaming::Digits1From1;
  split.pieceCountText = c.pieces;
  split.chunkedWrites = c.chunked;
  Split(c.disguised);
  const auto original = FilesUnder(setDir);

  std::vector<int> lost = {1, 3};
  if (c.embed) lost.push_back(pieceCount - 1);
  for (const auto& [path, bytes] : original) {
    for (int i : lost) {
      if (!fs::path(path).filename().string().starts_with("p00" + std::to_string(i))) continue;
      // The last piece carries the index: a copy of it names the index, the piece itself is lost.
      if (c.embed && i == pieceCount - 1) {
        fs::copy_file(setDir + "/" + path, tmp / "carrier");
        request.indexPath = tmp / "carrier";
        request.destination = ReSplitDestination::Folder;
        request.destFolder = setDir;
      }
      fs::remove(setDir + "/" + path);
    }
  }
  ASSERT_EQ(FilesUnder(setDir).size(), original.size() - lost.size());

  Tick(lost);
  request.bySubfolders = c.subfolders;
  request.splitSubfolders = c.subfolders;
  request.folderLimit = c.limit;
  request.folderLimitText = c.limitText;
  request.subfolderNaming = SubfolderNaming::Digits1From1;
  request.chunkedWrites = c.chunked;
  if (*c.password) passwordAnswers = {c.password};
  Run();
  ExpectReport(std::to_string(lost.size()) + kDone, "再分割結束");
  EXPECT_EQ(host.reports[0].icon, IconKind::Information);
  EXPECT_EQ(written, lost);
  EXPECT_EQ(host.passwordPrompts,
            *c.password ? std::vector<std::string>{"請輸入密碼"} : std::vector<std::string>{});
  const auto remade = FilesUnder(setDir);
  EXPECT_EQ(remade.size(), original.size());
  for (const auto& [path, bytes] : original) {
    SCOPED_TRACE(path);
    ASSERT_EQ(remade.count(path), 1u);
    EXPECT_TRUE(remade.at(path) == bytes);
  }
}

// A ticked last piece of a three-piece set: the whole source is passed over, one file made, no
// tick left.
TEST_F(ReSplitTest, OnlyTheLastPieceOfThree) {
  Source(3000);
  split.pieceCountText = "3";
  split.scramble = true;
  Split();
  const auto original = FilesUnder(setDir);
  fs::remove(setDir + "/p002.pdf");
  Tick({2});
  Run();
  ExpectReport(std::string("1") + kDone, "再分割結束");
  EXPECT_EQ(written, std::vector<int>{2});
  EXPECT_EQ(FilesUnder(setDir), original);
  // Progress names every piece, ticked or not.
  EXPECT_EQ(host.progress,
            (std::vector<std::string>{"p000.pdf在處理中…", "p001.pdf在處理中…", "p002.pdf在處理中…"}));
}

// The last piece of an embedded set, damaged in its data, names the index and is made again in
// its own place: the index was taken out of it before, and rides in the new piece again.
TEST_F(ReSplitTest, EmbeddedLastPieceMadeAgainInItsOwnPlace) {
  Source(5000);
  split.scramble = true;
  split.embedIndex = true;
  Split();
  const auto original = FilesUnder(setDir);
  auto damaged = original.at("p004.pdf");
  damaged[3] ^= 0x40;
  WriteFile(setDir + "/p004.pdf", damaged);
  request.indexPath = setDir + "/p004.pdf";
  Tick({4});
  Run();
  ExpectReport(std::string("1") + kDone, "再分割結束");
  EXPECT_EQ(FilesUnder(setDir), original);
}

// The pieces that are not ticked are not touched, even when damaged; the destination may be
// another folder and the source's folder.
TEST_F(ReSplitTest, DestinationsAndUntickedPiecesStayAsTheyAre) {
  Source(5000);
  Split();
  const auto original = FilesUnder(setDir);
  WriteFile(setDir + "/p000.pdf", std::string("damaged"));
  fs::create_directory(tmp / "elsewhere");
  Tick({1});
  request.destination = ReSplitDestination::Folder;
  request.destFolder = tmp / "elsewhere";  // no trailing "/"
  Run();
  ExpectReport(std::string("1") + kDone, "再分割結束");
  EXPECT_EQ(ReadFile(tmp / "elsewhere/p001.pdf"), original.at("p001.pdf"));
  EXPECT_EQ(test::ReadTextFile(setDir + "/p000.pdf"), "damaged");

  request.destination = ReSplitDestination::BesideSource;
  Tick({4});
  Run();
  ExpectReport(std::string("1") + kDone, "再分割結束");
  EXPECT_EQ(ReadFile(tmp / "p004.pdf"), original.at("p004.pdf"));
  EXPECT_TRUE(test::PathsNamedWithPrefix(tmp.path(), ".plova-").empty());
}

// A source that gained characters at the end of its name is the set's source; the stream is
// seeded with the stored name, so its scrambled pieces are still the set's.
TEST_F(ReSplitTest, SourceNameMayGrowAtItsEnd) {
  Source(5000);
  split.scramble = true;
  Split();
  const auto original = FilesUnder(setDir);
  fs::rename(split.sourcePath, tmp / "src.bin.old");
  fs::remove(setDir + "/p002.pdf");
  request.sourcePath = tmp / "src.bin.old";
  Tick({2});
  Run();
  ExpectReport(std::string("1") + kDone, "再分割結束");
  EXPECT_EQ(FilesUnder(setDir), original);
}

// Every refusal comes before anything is written.
struct Refusal {
  const char* name;
  void (*change)(ReSplitTest& t);
  std::string text;  // "$I" stands for the index path, "$S" for the source path, "$T" for tmp
  const char* caption = "再分割錯誤";
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class ReSplitRefusals : public ReSplitTest, public ::testing::WithParamInterface<Refusal> {};

const Refusal kRefusals[] = {
    {"NothingListed", [](ReSplitTest& t) { t.request.ticked.clear(); }, "請輸入指定KPX檔名"},
    {"NoFolderLimit",
     [](ReSplitTest& t) {
       t.request.bySubfolders = t.request.splitSubfolders = true;
       t.request.folderLimitText = "0";
     },
     "資料夾大小請指示一下"},
    {"NothingTicked", [](ReSplitTest& t) { t.Tick({}); }, "請指定再分割原始檔案"},
    {"NoSource", [](ReSplitTest& t) { t.request.sourcePath.clear(); }, "請指定要分割的原始檔案"},
    {"NoIndex", [](ReSplitTest& t) { t.request.indexPath.clear(); }, "請指定KPX檔案的位置"},
    {"NoDestFolder", [](ReSplitTest& t) { t.request.destination = ReSplitDestination::Folder; },
     "請指定再分割位置"},
    {"MissingDestFolder",
     [](ReSplitTest& t) {
       t.request.destination = ReSplitDestination::Folder;
       t.request.destFolder = t.tmp / "none";
     },
     "$T/none/沒有看到"},
    {"MissingIndex", [](ReSplitTest& t) { t.request.indexPath = t.setDir + "/none.KPX"; },
     "$T/set/none.KPX無法開啟"},
    {"MissingSource", [](ReSplitTest& t) { t.request.sourcePath = t.tmp / "none.bin"; },
     "$T/none.bin無法開啟"},
    {"ShortIndex", [](ReSplitTest& t) { WriteFile(t.request.indexPath, std::string("KPX")); }, "$I無法讀取"},
    {"NotAnIndex", [](ReSplitTest& t) { WriteFile(t.request.indexPath, std::string(40, 'x')); },
     "KPX檔案不正確"},
    {"SourceOneByteLonger",
     [](ReSplitTest& t) {
       t.source.push_back(0);
       WriteFile(t.request.sourcePath, t.source);
     },
     "分割來源檔案有問題"},
    {"SourceNameNoPrefix",
     [](ReSplitTest& t) {
       fs::copy_file(t.request.sourcePath, t.tmp / "rc.bin");
       t.request.sourcePath = t.tmp / "rc.bin";
     },
     "KPX檔案不正確 - 0"},
    {"ListOfAnotherIndex", [](ReSplitTest& t) { t.request.ticked.push_back(false); },
     "$I跟清單不一樣，請重新指定KPX檔案"},
    {"FolderLimitBelowLargestPiece",
     [](ReSplitTest& t) {
       t.request.splitSubfolders = true;  // the split tab's own setting, checkDir2 off
       t.request.folderLimitText = "0";
     },
     "不好意思 子目錄的容量太小了", "分割錯誤"},
    {"CommentLengthCut", [](ReSplitTest& t) { fs::resize_file(t.request.indexPath, 25); }, "KPX檔案不正常"},
    {"CommentCut", [](ReSplitTest& t) { fs::resize_file(t.request.indexPath, 27); }, "KPX檔案不正常",
     "A分割錯誤"},
    {"RecordsCut",
     [](ReSplitTest& t) { fs::resize_file(t.request.indexPath, fs::file_size(t.request.indexPath) - 8); },
     "KPX檔案不正常"},
    {"PieceIsTheSource",
     [](ReSplitTest& t) {
       fs::remove(t.setDir + "/p001.pdf");
       fs::create_hard_link(t.request.sourcePath, t.setDir + "/p001.pdf");
     },
     "$T/set/p001.pdf與原始檔案相同，無法寫入"},
    {"PieceIsTheIndex",
     [](ReSplitTest& t) {
       fs::remove(t.setDir + "/p001.pdf");
       fs::create_hard_link(t.request.indexPath, t.setDir + "/p001.pdf");
     },
     "$T/set/p001.pdf與KPX檔案相同，無法寫入"},
};

INSTANTIATE_TEST_SUITE_P(Checks, ReSplitRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

std::string Expand(std::string text, const ReSplitTest& t, const std::string& tmp) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"$I", t.request.indexPath},
                            {"$S", t.request.sourcePath},
                            {"$T", tmp}}) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  }
  return text;
}

TEST_P(ReSplitRefusals, NothingIsWritten) {
  Source(5000);
  Split();
  fs::remove(setDir + "/p001.pdf");
  Tick({0, 1, 2});
  GetParam().change(*this);
  const auto before = FilesUnder(tmp.path());
  Run();
  ExpectReport(Expand(GetParam().text, *this, tmp.path()), GetParam().caption);
  EXPECT_EQ(host.reports[0].icon, IconKind::Error);
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(FilesUnder(tmp.path()), before);
}

// A source changed since the split (same name, same size) gives other bytes than the set's: the
// piece whose data differs is not made, the pieces before it are.
TEST_F(ReSplitTest, ChangedSourceIsNoSourceOfThePiece) {
  Source(5000);
  Split();
  fs::remove(setDir + "/p000.pdf");
  fs::remove(setDir + "/p001.pdf");
  source[1500] ^= 1;  // in piece 2
  WriteFile(split.sourcePath, source);
  Tick({0, 1});
  Run();
  ExpectReport("p001.pdf的CRC不符合，分割來源檔案有問題");
  EXPECT_EQ(written, std::vector<int>{0});
  EXPECT_TRUE(fs::exists(setDir + "/p000.pdf"));
  EXPECT_FALSE(fs::exists(setDir + "/p001.pdf"));
  EXPECT_TRUE(test::PathsNamedWithPrefix(tmp.path(), ".plova-").empty());
}

// A protected set: the given password is used, else the box asks; a wrong one or a cancelled
// box writes nothing.
TEST_F(ReSplitTest, Passwords) {
  Source(5000);
  split.scramble = true;
  split.password = "right";
  Split();
  fs::remove(setDir + "/p001.pdf");
  Tick({1});
  request.password = "wrong";
  Run();
  ExpectReport("密碼錯誤");
  EXPECT_TRUE(host.passwordPrompts.empty());
  request.password.clear();
  Run();  // the box is cancelled
  ExpectReport("已中斷");
  EXPECT_FALSE(fs::exists(setDir + "/p001.pdf"));
  request.password = "right";
  Run();
  ExpectReport(std::string("1") + kDone, "再分割結束");
}

// Disguised sets need the plugin they were made with, whose pictures have the recorded sizes.
TEST_F(ReSplitTest, DisguisedSetNeedsItsPlugin) {
  Source(5000);
  Split(true);
  const auto original = FilesUnder(setDir);
  fs::remove(setDir + "/p001.jpg");
  Tick({1});

  LoadedPlugin none;
  withPlugin = &none;
  Run();
  ExpectReport("請指定您想要使用的外掛程式", "A分割錯誤");
  withPlugin = nullptr;
  Run();
  ExpectReport("請指定您想要使用的外掛程式", "A分割錯誤");

  withPlugin = &plugin;
  request.pluginName = "leaves";
  Run();
  ExpectReport("這個外掛檔案有問題");

  // Same name in another letter case, but the second picture is one byte longer.
  request.pluginName = "FLOWERS";
  LoadedPlugin changed = MakePlugin("flowers", 151);
  withPlugin = &changed;
  Run();
  ExpectReport("外掛檔案有問題 ----");
  EXPECT_FALSE(fs::exists(setDir + "/p001.jpg"));

  withPlugin = &plugin;
  Run();
  ExpectReport(std::string("1") + kDone, "再分割結束");
  EXPECT_EQ(FilesUnder(setDir), original);
}

// A stop after the first piece: that piece is made and reported written, the second is not.
TEST_F(ReSplitTest, StopAfterAPiece) {
  Source(5000);
  Split();
  fs::remove(setDir + "/p000.pdf");
  fs::remove(setDir + "/p001.pdf");
  Tick({0, 1});
  stopAfterPolls = 0;
  Run();
  ExpectReport("再分割處理被中斷了");
  EXPECT_EQ(written, std::vector<int>{0});
  EXPECT_TRUE(fs::exists(setDir + "/p000.pdf"));
  EXPECT_FALSE(fs::exists(setDir + "/p001.pdf"));
  EXPECT_TRUE(test::PathsNamedWithPrefix(tmp.path(), ".plova-").empty());
}

// A piece that cannot be made is a failure, and what holds its name stays as it was: here a
// folder in the way.
TEST_F(ReSplitTest, FolderInThePlaceOfAPiece) {
  Source(5000);
  Split();
  fs::remove(setDir + "/p001.pdf");
  fs::create_directory(setDir + "/p001.pdf");
  Tick({1});
  Run();
  ExpectReport(setDir + "/p001.pdf無法開啟");
  EXPECT_TRUE(fs::is_directory(setDir + "/p001.pdf"));
  EXPECT_TRUE(written.empty());
}

// Sets made elsewhere: fixed-key scrambling (methods 1 and 2) restarts for every piece, a legacy
// password is checked against its masked record, and a Big5 piece name is made under its
// decoded name.
TEST_F(ReSplitTest, SetsOfOtherWriters) {
  struct Case {
    int16_t scramble;
    const char* legacy;
    const char* answer;
    std::string report;
  };
  const std::string big5Name = "\xA4\xC0\xB3\xCE.001";  // 分段.001
  const Case cases[] = {{1, "", "", std::string("1") + kDone},
                        {2, "", "", std::string("1") + kDone},
                        {3, "open", "open", std::string("1") + kDone},
                        {0, "open", "shut", "密碼錯誤"},
                        {0, "open", nullptr, "被停下來了"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scramble);
    TempDir dir;
    test::SetRecipe recipe;
    recipe.source = PatternBytes(900, 5);
    recipe.sizes = {400, 300, 200};
    recipe.scramble = c.scramble;
    recipe.legacyPassword = c.legacy;
    recipe.names = {"a.000", big5Name, "a.002"};
    const test::MadeSet set = test::MakeSet(dir.path(), recipe);
    WriteFile(dir / "source.bin", recipe.source);
    RequestFor(set, dir / "source.bin", {1});
    passwordAnswers.clear();
    if (c.answer) passwordAnswers = {c.answer};
    Run();
    ExpectReport(c.report, c.report == std::string("1") + kDone ? "再分割結束" : "再分割錯誤");
    if (c.report != std::string("1") + kDone) continue;
    EXPECT_EQ(ReadFile(dir / Big5ToUtf8(big5Name)), set.stored[1]);
  }
}

// A picture changed since the split, shown only by pieces that are not made again: without
// subfolders it is no matter; with size-limited subfolders its size places the pieces after it,
// so the run is refused before anything is written.
TEST_F(ReSplitTest, AChangedPictureOfAnUntickedPiece) {
  Source(5000);
  split.useSubfolders = true;
  split.folderLimit = FolderLimit::Size;
  split.folderLimitText = "1";
  Split(true);
  const KpxIndex index = ReadKpxIndex(split.indexPath);
  ASSERT_TRUE(index.ok());
  int ticked = -1;
  bool secondShown = false;
  for (int i = 0; i < pieceCount; ++i) {
    if (index.pieces[static_cast<size_t>(i)].headerIndex == 1) {
      secondShown = true;
    } else if (ticked < 0) {
      ticked = i;
    }
  }
  ASSERT_TRUE(secondShown && ticked >= 0) << "the set shows the second picture and another";
  const LoadedPlugin changed = MakePlugin("flowers", 151);  // the second picture, one byte longer
  withPlugin = &changed;
  Tick({ticked});
  for (const bool subfolders : {true, false}) {
    SCOPED_TRACE(subfolders ? "subfolders by size" : "one folder");
    request.bySubfolders = request.splitSubfolders = subfolders;
    request.folderLimit = FolderLimit::Size;
    request.folderLimitText = "1";
    request.destination = ReSplitDestination::Folder;
    request.destFolder = tmp / (subfolders ? "sub" : "flat");
    fs::create_directories(request.destFolder);
    Run();
    if (subfolders) {
      ExpectReport("外掛檔案有問題 ----");
      EXPECT_TRUE(FilesUnder(request.destFolder).empty());
    } else {
      ExpectReport(std::string("1") + kDone, "再分割結束");
    }
  }
}

// A source name stored in Big5 by an older writer: the source is found under that name decoded
// (or as stored), and a source of another name is refused before anything is written.
TEST_F(ReSplitTest, ABig5SourceNameAndASourceOfAnotherName) {
  const std::string big5 = "\xA4\xC0\xB3\xCE.bin";  // 分段.bin
  const struct {
    std::string fileName;
    bool accepted;
  } cases[] = {{Big5ToUtf8(big5), true}, {big5, true}, {Big5ToUtf8(big5) + ".old", true},
               {"other.bin", false},    {"分.bin", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    TempDir dir;
    test::SetRecipe recipe;
    recipe.source = PatternBytes(900, 5);
    recipe.sizes = {400, 300, 200};
    recipe.scramble = 1;
    recipe.sourceName = big5;
    const test::MadeSet set = test::MakeSet(dir.path(), recipe);
    WriteFile(dir / c.fileName, recipe.source);
    fs::remove(set.piecePaths[1]);
    RequestFor(set, dir / c.fileName, {1});
    const auto before = FilesUnder(dir.path());
    Run();
    if (c.accepted) {
      ExpectReport(std::string("1") + kDone, "再分割結束");
      EXPECT_EQ(ReadFile(set.piecePaths[1]), set.stored[1]);
    } else {
      ExpectReport("KPX檔案不正確 - 0");
      EXPECT_EQ(FilesUnder(dir.path()), before);
    }
  }
}

// Records that do not add up to the source's size cannot cut it as the split did: refused, and
// nothing written, though the source has the size the index names.
TEST_F(ReSplitTest, RecordsThatDoNotAddUpToTheSource) {
  TempDir dir;
  test::SetRecipe recipe;
  recipe.source = PatternBytes(900, 5);
  recipe.sizes = {400, 300, 199};
  const test::MadeSet set = test::MakeSet(dir.path(), recipe);
  WriteFile(dir / "source.bin", recipe.source);
  fs::remove(set.piecePaths[0]);
  RequestFor(set, dir / "source.bin", {0});
  const auto before = FilesUnder(dir.path());
  Run();
  ExpectReport("KPX檔案不正常");
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(FilesUnder(dir.path()), before);
}

// An index whose set kind no writer here makes is refused (kinds 2 and 3 are the large form).
TEST_F(ReSplitTest, UnknownSetKindIsRefused) {
  test::SetRecipe recipe;
  recipe.source = PatternBytes(100, 5);
  recipe.sizes = {100};
  recipe.setKind = 4;
  const test::MadeSet set = test::MakeSet(tmp.path(), recipe);
  WriteFile(tmp / "source.bin", recipe.source);
  request.indexPath = set.indexPath;
  request.sourcePath = tmp / "source.bin";
  pieceCount = 1;
  Tick({0});
  Run();
  ExpectReport("很抱歉 我沒辦法對應這個版本喔");
}

}  // namespace
}  // namespace plova
