// Disguised sets: the check, join and delete skip each piece's disguise header, and the header
// extraction writes every header to a file of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "format/EmbeddedIndex.h"
#include "join/Acceptance.h"
#include "join/JoinFixture.h"
#include "join/JoinSet.h"
#include "join/PieceFiles.h"
#include "platform/SafeFile.h"
#include "plugin/KpgFile.h"
#include "split/SplitPlain.h"
#include "support/JoinTestSets.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::Concat;
using test::Lines;
using test::MadeSet;
using test::PatternBytes;
using test::ReadFile;
using test::ScriptedHost;
using test::SetRecipe;
using test::Summary;
using test::WriteFile;

// The names of the entries of folder, in byte-wise order.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

class DisguisedTest : public test::JoinTest {
 protected:
  // n pieces of `piece` data bytes (the last one 3 shorter), piece i behind a header of 30 + 7 i
  // bytes of its own.
  SetRecipe Disguised(int n, int32_t piece, int16_t scramble = 0) {
    SetRecipe recipe = Recipe(n, piece, scramble);
    recipe.setKind = 1;
    for (int i = 0; i < n; ++i)
      recipe.headers.push_back(PatternBytes(30 + 7 * static_cast<size_t>(i), 100 + i));
    return recipe;
  }

  // Extraction into a folder of its own.
  void ExtractInto(const std::string& folderName = "out") {
    dest = tmp / folderName;
    fs::create_directories(dest);
    in.extractHeaders = true;
    in.restoreIntoFolder = true;
    in.restoreFolder = dest;
  }
  std::string Header(const std::string& name) const { return dest + "/" + name; }

  std::string dest;
};

// A scrambled, protected set whose headers are larger than a read block, empty or small: a clean
// check goes on to a join that restores the source byte for byte. The header is never checked: a
// damaged one does not matter.
TEST_F(DisguisedTest, ScrambledSetJoinsByteExact) {
  SetRecipe recipe;
  recipe.source = PatternBytes((1 << 20) + 5 + 777 + 300, 11);
  recipe.sizes = {(1 << 20) + 5, 777, 300};
  recipe.scramble = 3;
  recipe.password = "pw";
  recipe.setKind = 1;
  recipe.headers = {PatternBytes(200000, 1), {}, PatternBytes(5, 2)};
  MadeSet set = Make(recipe);
  std::vector<uint8_t> file = ReadFile(set.piecePaths[0]);
  file[100] ^= 0xFF;
  WriteFile(set.piecePaths[0], file);
  in.password = "pw";
  host.yesNoAnswers = {true};
  Run(JoinMode::Check);
  EXPECT_EQ(host.questions, Lines{"恭喜您 沒有發現錯誤喔\n要現在立刻結合嗎?"});
  ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  EXPECT_EQ(ReadFile(Restored()), recipe.source);
  EXPECT_EQ(report.lines, (Lines{"○：p.000", "○：p.001", "○：p.002"}));
  EXPECT_EQ(host.progress.front(), "剩下: 3 / 3 檔案 …   ");
  EXPECT_EQ(out.indexValues, (IndexValues{"source.bin", "1,049,658 Byte", "3 個", "comment"}));
  EXPECT_TRUE(out.deleteOffered);

  // Listing only bad pieces, a good join lists none.
  in.listOnlyBad = true;
  host = ScriptedHost{};
  host.yesNoAnswers = {true};  // the restored file exists now
  Run(JoinMode::Join);
  ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  EXPECT_TRUE(report.lines.empty());
}

// A piece file is its header followed by its data, no more, no less. Only a piece shown to be
// bad is deleted by deleteBadPieces: a record with a negative header size is the index's fault.
TEST_F(DisguisedTest, LengthAndDataOfAPiece) {
  struct Case {
    const char* what;
    std::function<void(MadeSet&)> edit;
    const char* line;
    bool deleted;
  };
  auto editRecord = [this](MadeSet& set, int32_t headerSize) {
    set.index.pieces[1].headerSize = headerSize;
    ASSERT_TRUE(WriteKpxIndexFile(set.indexPath, set.index));
  };
  auto flipByte = [](const std::string& path, size_t at) {
    std::vector<uint8_t> bytes = ReadFile(path);
    bytes[at] ^= 1;
    WriteFile(path, bytes);
  };
  const std::vector<Case> cases = {
      {"header missing", [](MadeSet& s) { WriteFile(s.piecePaths[1], s.stored[1]); }, "△：p.001", true},
      {"header larger than the file", [&](MadeSet& s) { editRecord(s, 10000); }, "△：p.001", true},
      {"negative header size", [&](MadeSet& s) { editRecord(s, -37); }, "△：p.001", false},
      {"data damaged", [&](MadeSet& s) { flipByte(s.piecePaths[1], 37 + 50); }, "▲：p.001", true},
      {"empty file", [](MadeSet& s) { WriteFile(s.piecePaths[1], ""); }, "×：p.001", true},
      {"header damaged", [&](MadeSet& s) { flipByte(s.piecePaths[1], 3); }, "○：p.001", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadeSet set = Make(Disguised(3, 100, 3));
    c.edit(set);
    in.deleteBadPieces = true;
    host = ScriptedHost{};
    host.yesNoAnswers = {false};  // a clean check asks to join
    Run(JoinMode::Check);
    EXPECT_EQ(report.lines[1], c.line);
    EXPECT_EQ(fs::exists(set.piecePaths[1]), !c.deleted);
    EXPECT_TRUE(fs::exists(set.piecePaths[0]) && fs::exists(set.piecePaths[2]));
  }
}

// The last piece may carry the index after its data: opened from that piece its extra length is
// accounted for, opened through a separate copy of the index the same piece is the wrong size.
TEST_F(DisguisedTest, EmbeddedIndexOfTheLastPiece) {
  SetRecipe recipe = Disguised(3, 1000, 3);
  MadeSet set = Make(recipe);
  fs::copy_file(set.indexPath, folder + "/separate.kpx");
  ASSERT_EQ(EmbedIndex(set.piecePaths.back(), set.indexPath, false, host), EmbedResult::Done);
  in.indexPath = folder + "/separate.kpx";
  Run(JoinMode::Check);
  EXPECT_EQ(report.lines, Concat({"○：p.000", "○：p.001", "△：p.002"}, Summary(2, 1, 0, 0)));

  in.indexPath = set.piecePaths.back();
  host = ScriptedHost{};
  host.yesNoAnswers = {true};
  Run(JoinMode::Check);
  ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  EXPECT_EQ(ReadFile(Restored()), recipe.source);
}

// The texts and small behaviours in which the three engines differ, each shown by the run that
// meets it; everything else they share.
TEST_F(DisguisedTest, WhatTheThreeEnginesDoDifferently) {
  struct Engine {
    const char* name;
    bool disguised, extract;
    const char* deleteCaption;
    const char* checkStopCaption;
    const char* countdown;
    const char* pieceNameUnreadable;
    const char* deleteSummary;
    const char* deleteLeft;
    const char* forceQuestion;  // "": no forced join, the run ends at the bad piece
    const char* forcedEnd;
    const char* joinStopped;
    const char* joinAndDelete;  // a good join with deleteAfterJoin
  };
  const std::vector<Engine> engines = {
      {"JoinPlainSet", false, false, "刪除錯誤", "檢查錯誤", "剩下: 3 / 3 檔 案…", "KPX檔案無法開啟 ",
       "刪除不可     1", "1檔案沒有砍乾淨喔", "有錯誤\n強制結合嗎？", "復原處理結束\n無法正常復原完成",
       "復原處理時中斷", "標準復原結合＆刪除 (CRC未檢查)"},
      {"JoinDisguisedSet", true, false, "刪除錯誤  ", "檢查錯誤", "剩下: 3 / 3 檔案 …   ", "KPX檔案無法開啟",
       "不可刪除     1", "1檔案沒有砍乾淨喔", "有錯誤\n您要強制結合嗎？", "復原處理結束\n無法正常復原出來",
       "復原處理已經被中斷了", "標準復原結合＆刪除 (CRC未檢查)"},
      {"ExtractDisguiseHeaders", true, true, "刪除錯誤", "檢查錯誤  ", "剩下: 3 / 3 檔案 …   ",
       "KPX檔案無法開啟", "刪除不可     1", "1檔案沒有刪除乾淨喔", "", "", "復原處理已經被中斷了",
       "復原正常完成"},
  };
  for (const Engine& e : engines) {
    SCOPED_TRACE(e.name);
    auto make = [&] {
      fs::remove_all(folder);
      fs::create_directories(folder);
      SetRecipe recipe = e.disguised ? Disguised(3, 100, 3) : Recipe(3, 100, 3);
      in = JoinRequest{};
      in.extractHeaders = e.extract;
      in.skipWholeFileCheck = true;
      host = ScriptedHost{};
      return Make(recipe);
    };

    make();
    host.stopAfterPolls = 1;
    Run(JoinMode::Check);
    ExpectOnlyReport("檢查處理已經被中斷了", e.checkStopCaption, IconKind::Error);
    EXPECT_EQ(host.progress.front(), e.countdown);

    MadeSet set = make();
    fs::remove(set.piecePaths[1]);
    Run(JoinMode::Delete);
    EXPECT_EQ(report.lines, (Lines{"×：p.001", "====================", "正常結束     2", e.deleteSummary}));
    ExpectOnlyReport(e.deleteLeft, "刪除結束", IconKind::Warning);
    EXPECT_EQ(host.progress.front(), e.countdown);

    // The index cut inside the second pieceName (the delete goes last: it deletes the first piece).
    set = make();
    const std::vector<uint8_t> whole = ReadFile(set.indexPath);
    const size_t record = 2 + 5 + 4 + 2 + (e.disguised ? 8 : 0);
    const size_t cut = whole.size() - 2 - 2 * record + 4;
    WriteFile(set.indexPath,
              std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    for (auto [mode, text, caption] : std::vector<std::tuple<JoinMode, std::string, std::string>>{
             {JoinMode::Join, "KPX檔案無法開啟", "結合錯誤"},
             {JoinMode::Check, e.pieceNameUnreadable, "檢查錯誤"},
             {JoinMode::Delete, e.pieceNameUnreadable, e.deleteCaption}}) {
      host = ScriptedHost{};
      Run(mode);
      ExpectOnlyReport(text, caption, IconKind::Error);
    }

    // A piece of the wrong length in a join.
    set = make();
    WriteFile(set.piecePaths[1], "short");
    host.yesNoAnswers = {true};
    Run(JoinMode::Join);
    if (*e.forceQuestion) {
      EXPECT_EQ(host.questions, Lines{e.forceQuestion});
      ExpectOnlyReport(e.forcedEnd, "復原結束", IconKind::Information);
    } else {
      EXPECT_TRUE(host.questions.empty());
      ExpectOnlyReport("沒有復原完成", "結合錯誤", IconKind::Error);
      EXPECT_EQ(report.lines.size(), 2u);
    }

    make();
    host.stopAfterPolls = 1;
    Run(JoinMode::Join);
    ExpectOnlyReport(e.joinStopped, "復原錯誤", IconKind::Error);

    // A good join with deleteAfterJoin; the extraction never deletes.
    set = make();
    in.deleteAfterJoin = true;
    Run(JoinMode::Join);
    ExpectOnlyReport(e.joinAndDelete, "復原結束", IconKind::Information);
    EXPECT_EQ(fs::exists(set.piecePaths[0]), e.extract);
    EXPECT_EQ(fs::exists(Restored()), !e.extract);
    EXPECT_EQ(fs::exists(folder + "/__flowers_00002.002"), e.extract);

    // A clean check goes on to the engine's join: the extraction extracts.
    make();
    host.yesNoAnswers = {true};
    Run(JoinMode::Check);
    EXPECT_EQ(host.questions, Lines{"恭喜您 沒有發現錯誤喔\n要現在立刻結合嗎?"});
    EXPECT_EQ(fs::exists(Restored()), !e.extract);
    EXPECT_EQ(fs::exists(folder + "/__flowers_00000.000"), e.extract);
  }
}

// Every header goes to its own file in the destination, in blocks whatever its size, named by
// the plugin, its index and the piece's extension; the report lists the files' paths. A file of
// such a name is replaced without a question. Nothing else is written, checked or deleted.
TEST_F(DisguisedTest, ExtractionWritesEveryHeader) {
  SetRecipe recipe = Disguised(3, 100, 3);
  recipe.names = {"a.jpg", "b.png", "c"};
  recipe.headers = {PatternBytes(200000, 1), PatternBytes(1, 2), PatternBytes(57, 3)};
  recipe.headerIndexes = {3, 0, 12};
  MadeSet set = Make(recipe);
  ExtractInto();
  WriteFile(Header("__flowers_00000.png"), "an older file");
  Run(JoinMode::Join);
  ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  EXPECT_TRUE(host.questions.empty());
  EXPECT_EQ(report.lines, (Lines{"○：" + Header("__flowers_00003.jpg"), "○：" + Header("__flowers_00000.png"),
                                 "○：" + Header("__flowers_00012")}));
  EXPECT_EQ(ReadFile(Header("__flowers_00003.jpg")), recipe.headers[0]);
  EXPECT_EQ(ReadFile(Header("__flowers_00000.png")), recipe.headers[1]);
  EXPECT_EQ(ReadFile(Header("__flowers_00012")), recipe.headers[2]);
  EXPECT_EQ(Entries(dest).size(), 3u);  // no temporary left
  EXPECT_EQ(host.progress,
            (Lines{"0 / 297 Byte  處理中…", "100 / 297 Byte  處理中…", "200 / 297 Byte  處理中…"}));
  EXPECT_TRUE(out.headersExtracted);
  EXPECT_FALSE(out.deleteOffered);
  EXPECT_FALSE(out.verifyResult.has_value());
  EXPECT_FALSE(fs::exists(Restored()));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fs::file_size(set.piecePaths[i]), recipe.headers[i].size() + set.stored[i].size());
  }
}

// Pieces that share a header index write the same file, the last one winning; without a chosen
// folder the headers go beside the pieces.
TEST_F(DisguisedTest, SharedHeaderIndexWritesOneFile) {
  SetRecipe recipe = Disguised(3, 100);
  recipe.names = {"a.jpg", "b.jpg", "c.jpg"};
  recipe.headerIndexes = {0, 0, 0};
  Make(recipe);
  in.extractHeaders = true;
  in.listOnlyBad = false;
  Run(JoinMode::Join);
  const std::string header = folder + "/__flowers_00000.jpg";
  EXPECT_EQ(report.lines, (Lines{"○：" + header, "○：" + header, "○：" + header}));
  EXPECT_EQ(ReadFile(header), recipe.headers[2]);
}

// The extraction ends at the first bad piece, whatever comes after it; the headers written
// before it stay. A header that cannot be written is listed with its file's path.
TEST_F(DisguisedTest, ExtractionStopsAtTheFirstBadPiece) {
  struct Case {
    const char* what;
    std::function<void(const MadeSet&, const std::string& dest)> edit;
    std::string line;  // of the second piece; "" for its header file's path after "×："
  };
  const std::vector<Case> cases = {
      {"missing", [](const MadeSet& s, const std::string&) { fs::remove(s.piecePaths[1]); }, "×：p.001"},
      {"without its header",
       [](const MadeSet& s, const std::string&) { WriteFile(s.piecePaths[1], s.stored[1]); }, "△：p.001"},
      {"a folder in the way of its header",
       [](const MadeSet&, const std::string& dest) { fs::create_directory(dest + "/__flowers_00001.001"); },
       ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadeSet set = Make(Disguised(4, 100));
    ExtractInto("out" + std::to_string(++n));
    c.edit(set, dest);
    host = ScriptedHost{};
    Run(JoinMode::Join);
    ExpectOnlyReport("沒有復原完成", "結合錯誤", IconKind::Error);
    const std::string line = c.line.empty() ? "×：" + Header("__flowers_00001.001") : c.line;
    EXPECT_EQ(report.lines, (Lines{"○：" + Header("__flowers_00000.000"), line}));
    EXPECT_FALSE(fs::exists(Header("__flowers_00002.002")));
    EXPECT_TRUE(test::PathsNamedWithPrefix(dest, TempFilePrefix).empty());
    EXPECT_FALSE(out.headersExtracted);
  }
}

// A protected set asks for its password for the extraction as for a join; refused, nothing is
// written. The check never asks.
TEST_F(DisguisedTest, ExtractionAsksForThePassword) {
  SetRecipe recipe = Disguised(2, 100, 3);
  recipe.password = "pw";
  Make(recipe);
  ExtractInto();
  host.passwordAnswers = {"wrong"};
  Run(JoinMode::Join);
  EXPECT_EQ(host.passwordPrompts, Lines{"要輸入密碼喔"});
  ExpectOnlyReport("密碼錯誤", "結合錯誤", IconKind::Error);
  EXPECT_TRUE(Entries(dest).empty());

  host = ScriptedHost{};
  host.yesNoAnswers = {false};
  Run(JoinMode::Check);
  EXPECT_TRUE(host.passwordPrompts.empty());

  in.password = "pw";
  host = ScriptedHost{};
  Run(JoinMode::Join);
  EXPECT_TRUE(host.passwordPrompts.empty());
  ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  EXPECT_EQ(Entries(dest), (std::set<std::string>{"__flowers_00000.000", "__flowers_00001.001"}));
}

// Names from the index never lead a header file out of the destination, nor over the set's own
// files.
TEST_F(DisguisedTest, HeaderFilesStayInTheDestination) {
  SetRecipe recipe = Disguised(1, 100);
  recipe.pluginName = "../up/x\n";
  recipe.names = {"p.j\tg"};
  Make(recipe);
  ExtractInto("deep/out");
  Run(JoinMode::Join);
  ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  EXPECT_EQ(Entries(dest), std::set<std::string>{"__.._up_x__00000.j_g"});
  EXPECT_EQ(Entries(tmp / "deep"), std::set<std::string>{"out"});
  EXPECT_EQ(report.lines, Lines{"○：" + Header("__.._up_x__00000.j_g")});

  // A piece of the set under the name of another piece's header stays as it is.
  fs::remove_all(folder);
  fs::create_directories(folder);
  recipe = Disguised(2, 100);
  recipe.names = {"p.jpg", "__flowers_00000.jpg"};
  recipe.headerIndexes = {0, 1};
  MadeSet set = Make(recipe);
  in = JoinRequest{};
  in.indexPath = set.indexPath;
  in.extractHeaders = true;
  host = ScriptedHost{};
  Run(JoinMode::Join);
  ExpectOnlyReport("沒有復原完成", "結合錯誤", IconKind::Error);
  EXPECT_EQ(report.lines, Lines{"×：" + set.piecePaths[1]});
  std::vector<uint8_t> piece = recipe.headers[1];
  piece.insert(piece.end(), set.stored[1].begin(), set.stored[1].end());
  EXPECT_EQ(ReadFile(set.piecePaths[1]), piece);
  EXPECT_TRUE(Temporaries().empty());
}

// An empty plugin name, or one too long for a file name, names no header file; the disguised
// join does not need it and passes over it.
TEST_F(DisguisedTest, PluginNamesNoHeaderFileCanTake) {
  for (const std::string& name : {std::string(), std::string(400, 'p')}) {
    SCOPED_TRACE(name.size());
    fs::remove(Restored());
    SetRecipe recipe = Disguised(2, 100);
    recipe.pluginName = name;
    Make(recipe);
    in.extractHeaders = true;
    host = ScriptedHost{};
    Run(JoinMode::Join);
    ExpectOnlyReport("KPX檔案無法開啟", "結合錯誤", IconKind::Error);
    in.extractHeaders = false;
    host = ScriptedHost{};
    Run(JoinMode::Join);
    ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  }
}

TEST(ExtractedHeaderName, OneFileInTheDestination) {
  struct Case {
    std::string destination, pluginName;
    int32_t headerIndex;
    std::string pieceFile, expected;
  };
  for (const Case& c : std::vector<Case>{
           {"D/out/", "flowers", 3, "a.jpg", "D/out/__flowers_00003.jpg"},
           {"D/out", "flowers", 123456, "sub/a.b.c", "D/out/__flowers_123456.c"},
           {"", "f", -3, "none", "__f_-0003"},
           {"D/", "a/b\x7f", 0, "x.j/pg", "D/__a_b__00000"},  // the name part of the file has no dot
           {"D/", "\xA4\xC0\xB3\xCE", 1, "p.\x1b[1m", "D/__分割_00001._[1m"},
       }) {
    EXPECT_EQ(ExtractedHeaderName(c.destination, c.pluginName, c.headerIndex, c.pieceFile), c.expected);
  }
}

// A piece of megabytes behind a header of megabytes goes through a buffer of one block.
TEST(ExaminePiece, DisguisedPieceInBoundedMemory) {
  test::TempDir tmp;
  const std::vector<uint8_t> header = PatternBytes(3 << 20, 1);
  const std::vector<uint8_t> data = PatternBytes(2 << 20, 2);
  std::vector<uint8_t> file = header;
  file.insert(file.end(), data.begin(), data.end());
  WriteFile(tmp / "p", file);
  PieceRecord record{"p", static_cast<int32_t>(data.size()), Crc16(data.data(), data.size()), 0,
                     static_cast<int32_t>(header.size())};
  std::vector<uint8_t> buffer;
  int64_t passed = 0;
  const PieceExam exam = ExaminePiece(tmp / "p", record, false, 0, buffer, [&](uint8_t*, size_t len) {
    passed += static_cast<int64_t>(len);
    return true;
  });
  EXPECT_EQ(exam.mark, PieceMark::Normal);
  EXPECT_EQ(passed, static_cast<int64_t>(data.size()));
  EXPECT_LE(buffer.size(), PieceBlockBytes);
}

// A set made by the disguised split (scrambled, protected, the index in its last piece) checks
// and joins back to its source, and its headers are the plugin's pictures.
TEST_F(DisguisedTest, SetMadeByTheDisguisedSplit) {
  PluginLoad load = LoadPluginBytes(
      EncodePluginFile("pictures", {{"png", PatternBytes(100, 1)}, {"jpg", PatternBytes(70000, 2)}}),
      "flowers");
  ASSERT_TRUE(load.ok()) << load.detail;
  const std::vector<uint8_t> source = PatternBytes(300000, 5);
  SplitRequest split = ProtectedSplit(source, "100");
  split.pluginName = "flowers";
  ASSERT_TRUE(Split(split, &load.plugin));
  const std::set<std::string> pieces = Entries(folder);
  ASSERT_GE(pieces.size(), 3u);
  ExpectCheckJoinsBack(folder + "/" + *pieces.rbegin(), source, pieces.size());

  ExtractInto();
  host = ScriptedHost{};
  Run(JoinMode::Join);
  ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  EXPECT_EQ(ReadFile(Header("__flowers_00000.png")), PatternBytes(100, 1));
  EXPECT_EQ(ReadFile(Header("__flowers_00001.jpg")), PatternBytes(70000, 2));
}

}  // namespace
}  // namespace plova
