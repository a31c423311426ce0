#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "format/SetRandom.h"
#include "join/Acceptance.h"
#include "join/JoinFixture.h"
#include "join/JoinSet.h"
#include "join/RunSetJob.h"
#include "platform/FileAttributes.h"
#include "platform/SafeFile.h"
#include "split/SplitPlain.h"
#include "support/JoinTestSets.h"
#include "support/KpxFixtures.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::Concat;
using test::JoinTest;
using test::LargeSampleIndex;
using test::Lines;
using test::MadeSet;
using test::MakeSet;
using test::PatternBytes;
using test::ReadFile;
using test::ScriptedHost;
using test::SetRecipe;
using test::Summary;
using test::TempDir;
using test::WriteFile;

// Every method, with and without a password, with a piece size that does not fit the read
// blocks: a clean check offers the join, which restores the source and verifies it.
TEST_F(JoinTest, CleanCheckGoesOnToAVerifiedJoin) {
  for (int16_t scramble : {0, 1, 2, 3}) {
    for (bool password : {false, true}) {
      SCOPED_TRACE("scramble " + std::to_string(scramble) + (password ? " with password" : ""));
      fs::remove_all(folder);
      fs::create_directories(folder);
      SetRecipe recipe;
      recipe.source = PatternBytes((1 << 20) + 5 + 777 + 300, 11);
      recipe.sizes = {(1 << 20) + 5, 777, 300};
      recipe.scramble = scramble;
      if (password) recipe.password = "pw";
      Make(recipe);
      in.password = password ? "pw" : "";
      host = ScriptedHost{};
      host.yesNoAnswers = {true};
      historySaves = 0;
      Run(JoinMode::Check);
      EXPECT_EQ(host.questions, Lines{"恭喜您 沒有發現錯誤喔\n要現在立刻結合嗎?"});
      EXPECT_EQ(historySaves, 1);
      ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
      EXPECT_EQ(ReadFile(Restored()), recipe.source);
      // The join's first step cleared the check's lines: the report holds the join's.
      EXPECT_EQ(report.lines, (Lines{"○：p.000", "○：p.001", "○：p.002"}));
      EXPECT_TRUE(out.deleteOffered);
      EXPECT_EQ(out.checkRuns, 1);
      EXPECT_EQ(out.verifyResult, VerifyResult::Verified);
      EXPECT_EQ(out.indexValues, (IndexValues{"source.bin", "1,049,658 Byte", "3 個", "comment"}));
      EXPECT_TRUE(host.passwordPrompts.empty());
      // Before each piece the join shows the bytes restored so far of the source's size.
      Lines joinProgress;
      for (const std::string& text : host.progress) {
        if (text.find(" Byte  處理中…") != std::string::npos) joinProgress.push_back(text);
      }
      EXPECT_EQ(joinProgress, (Lines{"0 / 1,049,658 Byte  處理中…", "1,048,581 / 1,049,658 Byte  處理中…",
                                     "1,049,358 / 1,049,658 Byte  處理中…"}));
    }
  }
}

TEST_F(JoinTest, ZeroPieces) {
  SetRecipe recipe;
  Make(recipe);
  Run(JoinMode::Check);  // no question: nothing was found good
  EXPECT_EQ(report.lines, Summary(0, 0, 0, 0));
  EXPECT_TRUE(host.reports.empty());
  EXPECT_EQ(host.progress.back(), "檢查結束");

  // The join makes an empty file, which never passes the whole-file check.
  Run(JoinMode::Join);
  ExpectOnlyReport("雖然復原結合出來但是CRC不符合", "復原結束", IconKind::Warning);
  EXPECT_TRUE(fs::exists(Restored()));
  EXPECT_EQ(fs::file_size(Restored()), 0u);
  EXPECT_TRUE(out.deleteOffered);

  host = ScriptedHost{};
  host.yesNoAnswers = {true};  // the restored file exists now
  in.skipWholeFileCheck = true;
  Run(JoinMode::Join);
  ExpectOnlyReport("標準復原結合 (CRC未檢查)", "復原結束", IconKind::Information);
}

// The last piece may carry the index: opened from that piece its extra length is accounted for;
// opened through a separate copy of the index the same piece is the wrong size.
TEST_F(JoinTest, EmbeddedIndexAndLastPieceLength) {
  MadeSet set = Make(Recipe(3, 1000));
  fs::copy_file(set.indexPath, tmp / "separate.kpx");
  ASSERT_EQ(EmbedIndex(set.piecePaths.back(), set.indexPath, false, host), EmbedResult::Done);

  in.indexPath = set.piecePaths.back();
  host.yesNoAnswers = {false};
  Run(JoinMode::Check);
  EXPECT_EQ(report.lines, Concat({"○：p.000", "○：p.001", "○：p.002"}, Summary(3, 0, 0, 0)));
  EXPECT_TRUE(DataFolderEmpty());  // the temporary index is gone

  fs::copy_file(tmp / "separate.kpx", folder + "/separate.kpx");
  in.indexPath = folder + "/separate.kpx";
  Run(JoinMode::Check);
  EXPECT_EQ(report.lines, Concat({"○：p.000", "○：p.001", "△：p.002"}, Summary(2, 1, 0, 0)));

  // Joined from the piece, the index bytes at its end stay out of the restored file.
  in.indexPath = set.piecePaths.back();
  in.deleteAfterJoin = true;
  host = ScriptedHost{};
  Run(JoinMode::Join);
  ExpectOnlyReport("復原正常完成＆刪除", "復原結束", IconKind::Information);
  EXPECT_EQ(fs::file_size(Restored()), 2997u);
  EXPECT_FALSE(fs::exists(set.piecePaths.back()));
  EXPECT_TRUE(DataFolderEmpty());
}

// The check and the join move the amount on in data bytes after every block they read, counting
// the pieces before; the delete counts pieces. The status texts stay one per piece.
TEST_F(JoinTest, AmountAfterEveryBlock) {
  SetRecipe recipe;
  recipe.source = PatternBytes(150000 + 777, 11);
  recipe.sizes = {150000, 777};  // the first piece in three blocks
  Make(recipe);
  std::vector<test::Amount> bytes;
  for (int64_t done : {0, 65536, 131072, 150000, 150000, 150777}) bytes.push_back({done, 150777});
  const std::vector<test::Amount> pieces = {{0, 2, ProgressUnit::Pieces}, {1, 2, ProgressUnit::Pieces}};
  for (const auto& [mode, amounts] : std::vector<std::pair<JoinMode, std::vector<test::Amount>>>{
           {JoinMode::Check, bytes}, {JoinMode::Join, bytes}, {JoinMode::Delete, pieces}}) {
    SCOPED_TRACE(JobCaption(mode));
    host = ScriptedHost{};
    host.yesNoAnswers = {false};  // the clean check's offer to join
    Run(mode);
    EXPECT_EQ(host.amounts, amounts);
    // One text per piece, and the check's end or the join's whole-file check.
    EXPECT_EQ(host.progress.size(), mode == JoinMode::Delete ? 2u : 3u);
  }
}

// A set of every kind of piece: good, wrong size, wrong data, missing.
class MarkedReport : public JoinTest {
 protected:
  void SetUp() override {
    JoinTest::SetUp();
    MadeSet set = Make(Recipe(6, 100));
    WriteFile(set.piecePaths[1], std::string(99, 'x'));  // △
    std::vector<uint8_t> bad = set.stored[2];
    bad[50] ^= 1;
    WriteFile(set.piecePaths[2], bad);                    // ▲
    fs::remove(set.piecePaths[3]);                        // ×
    WriteFile(set.piecePaths[4], std::string(101, 'x'));  // △
  }
};

TEST_F(MarkedReport, PlacementOfLines) {
  struct Case {
    bool onlyBad, hideSizeErrors, groupByMark;
    Lines pieces;
  };
  const std::vector<Case> cases = {
      {false, false, false, {"○：p.000", "△：p.001", "▲：p.002", "×：p.003", "△：p.004", "○：p.005"}},
      {false, false, true, {"○：p.000", "○：p.005", "△：p.001", "△：p.004", "▲：p.002", "×：p.003"}},
      // Listing only bad pieces, the first "△：" line goes to position 0.
      {true, false, true, {"△：p.001", "△：p.004", "▲：p.002", "×：p.003"}},
      {true, false, false, {"△：p.001", "▲：p.002", "×：p.003", "△：p.004"}},
      {false, true, true, {"○：p.000", "○：p.005", "▲：p.002", "×：p.003"}},
      {true, true, true, {"▲：p.002", "×：p.003"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.onlyBad) + std::to_string(c.hideSizeErrors) +
                 std::to_string(c.groupByMark));
    in.listOnlyBad = c.onlyBad;
    in.hideSizeErrors = c.hideSizeErrors;
    in.groupByMark = c.groupByMark;
    host = ScriptedHost{};
    Run(JoinMode::Check);
    // Unlisted "△：" pieces still count.
    EXPECT_EQ(report.lines, Concat(c.pieces, Summary(2, 2, 1, 1)));
    EXPECT_TRUE(host.reports.empty());
    EXPECT_TRUE(host.questions.empty());
  }
  EXPECT_EQ(host.progress.front(), "剩下: 6 / 6 檔 案…");
  EXPECT_EQ(host.progress[5], "剩下: 1 / 6 檔 案…");
}

// deleteBadPieces deletes every piece that was opened and is not good, and keeps its line;
// a piece that cannot be opened (here a folder of that name) and the good ones stay.
TEST_F(MarkedReport, DeleteBadPiecesDeletesOnlyOpenedBadPieces) {
  fs::create_directory(folder + "/p.003");
  in.deleteBadPieces = true;
  Run(JoinMode::Check);
  EXPECT_EQ(report.lines, Concat({"○：p.000", "△：p.001", "▲：p.002", "×：p.003", "△：p.004", "○：p.005"},
                                 Summary(2, 2, 1, 1)));
  EXPECT_TRUE(fs::exists(folder + "/p.000"));
  EXPECT_FALSE(fs::exists(folder + "/p.001"));
  EXPECT_FALSE(fs::exists(folder + "/p.002"));
  EXPECT_TRUE(fs::is_directory(folder + "/p.003"));
  EXPECT_FALSE(fs::exists(folder + "/p.004"));
  EXPECT_TRUE(fs::exists(folder + "/p.005"));
}

// Both deletes ask first, through the host; a refusal deletes nothing. A refused delete runs
// nothing at all, so the report of the job before stays.
TEST_F(JoinTest, ARefusedDeleteDeletesNothing) {
  MadeSet set = Make(Recipe(2, 100));
  WriteFile(set.piecePaths[0], "");
  host.consented.clear();
  host.yesNoAnswers = {false, false};
  in.deleteBadPieces = true;
  Run(JoinMode::Check);
  EXPECT_EQ(report.lines, Concat({"×：p.000", "○：p.001"}, Summary(1, 0, 0, 1)));
  EXPECT_TRUE(out.deleteBadRefused);
  EXPECT_EQ(Run(JoinMode::Delete), SetJobOutcome::Failed);
  EXPECT_TRUE(out.deleteRefused);
  EXPECT_EQ(report.lines, Concat({"×：p.000", "○：p.001"}, Summary(1, 0, 0, 1)));
  EXPECT_EQ(host.questionIds, (std::vector<Question>{Question::DeleteBadPieces, Question::DeletePieces}));
  for (const auto& p : set.piecePaths) EXPECT_TRUE(fs::exists(p)) << p;
}

TEST_F(JoinTest, DeleteBadPiecesDeletesAnEmptyPiece) {
  MadeSet set = Make(Recipe(2, 100));
  WriteFile(set.piecePaths[0], "");
  in.deleteBadPieces = true;
  Run(JoinMode::Check);
  EXPECT_EQ(report.lines, Concat({"×：p.000", "○：p.001"}, Summary(1, 0, 0, 1)));
  EXPECT_FALSE(fs::exists(set.piecePaths[0]));
}

// "△：" pieces hidden by hideSizeErrors still keep a check from turning into a join.
TEST_F(JoinTest, HiddenSizeErrorsStillBlockTheAutomaticJoin) {
  MadeSet set = Make(Recipe(3, 100));
  WriteFile(set.piecePaths[1], std::string(10, 'x'));
  in.hideSizeErrors = true;
  in.joinAfterCleanCheck = true;
  Run(JoinMode::Check);
  EXPECT_EQ(report.lines, Concat({"○：p.000", "○：p.002"}, Summary(2, 1, 0, 0)));
  EXPECT_FALSE(fs::exists(Restored()));
  EXPECT_EQ(historySaves, 0);

  // Nothing wrong: joinAfterCleanCheck joins without the question, and the join still asks for
  // the password of a protected set.
  fs::remove_all(folder);
  fs::create_directories(folder);
  SetRecipe recipe = Recipe(2, 100, 3);
  recipe.password = "pw";
  Make(recipe);
  host = ScriptedHost{};
  host.passwordAnswers = {"pw"};
  Run(JoinMode::Check);
  EXPECT_TRUE(host.questions.empty());
  EXPECT_EQ(host.passwordPrompts, Lines{"要輸入密碼喔"});
  ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  EXPECT_EQ(ReadFile(Restored()), recipe.source);
  EXPECT_TRUE(out.passwordFromBox);
  EXPECT_EQ(out.boxPassword, "pw");
}

// A method-3 set with a bad middle piece: forced, the bad piece is left out of the output (also
// the blocks of it already written) and the later pieces still unscramble right.
TEST_F(JoinTest, ForcedJoinOfMethod3KeepsLaterPiecesAligned) {
  const int32_t piece = (1 << 20) + 4096;  // more than one read block
  for (bool wrongSize : {false, true}) {
    SCOPED_TRACE(wrongSize ? "wrong size" : "wrong data");
    fs::remove_all(folder);
    fs::create_directories(folder);
    SetRecipe recipe = Recipe(4, piece, 3);
    recipe.password = "pw";
    MadeSet set = Make(recipe);
    std::vector<uint8_t> bad = set.stored[1];
    if (wrongSize) {
      bad.pop_back();
    } else {
      bad.back() ^= 0x80;  // found only after the first block went out
    }
    WriteFile(set.piecePaths[1], bad);
    in.password = "pw";
    host = ScriptedHost{};
    host.yesNoAnswers = {true};
    Run(JoinMode::Join);
    EXPECT_EQ(host.questions, Lines{"有錯誤\n強制結合嗎？"});
    EXPECT_EQ(host.questionIds, std::vector<Question>{Question::ForceJoin});
    ExpectOnlyReport("復原處理結束\n無法正常復原完成", "復原結束", IconKind::Information);
    std::vector<uint8_t> expected(recipe.source.begin(), recipe.source.begin() + piece);
    expected.insert(expected.end(), recipe.source.begin() + 2 * piece, recipe.source.end());
    EXPECT_EQ(ReadFile(Restored()), expected);
    EXPECT_EQ(report.lines, (Lines{"○：p.000", wrongSize ? "△：p.001" : "▲：p.001", "○：p.002", "○：p.003"}));
    EXPECT_FALSE(out.deleteOffered);
  }

  // Declined: the loop ends after the bad piece; the failed join leaves the file of the forced
  // one as it was, and no temporary.
  const std::vector<uint8_t> before = ReadFile(Restored());
  host = ScriptedHost{};
  host.yesNoAnswers = {true, false};  // overwrite, then no forced join
  Run(JoinMode::Join);
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0].text, "沒有復原完成");
  EXPECT_EQ(host.reports[0].caption, "結合錯誤");
  EXPECT_EQ(report.lines, (Lines{"○：p.000", "△：p.001"}));
  EXPECT_EQ(ReadFile(Restored()), before);
  EXPECT_TRUE(Temporaries().empty());
}

// No question when the bad piece is the last one: nothing would be joined after it.
// The file already under the restored name is replaced only by a complete join: a failed or
// stopped one leaves it byte for byte, and no temporary stays behind.
TEST_F(JoinTest, AnOldFileOfTheRestoredNameSurvivesAFailedJoin) {
  MadeSet set = Make(Recipe(3, 100));
  WriteFile(Restored(), "the user's own file");
  const std::vector<uint8_t> old = ReadFile(Restored());
  const std::vector<uint8_t> last = ReadFile(set.piecePaths[2]);
  fs::remove(set.piecePaths[2]);
  host.yesNoAnswers = {true};  // overwrite
  Run(JoinMode::Join);
  ExpectOnlyReport("沒有復原完成", "結合錯誤", IconKind::Error);
  EXPECT_EQ(ReadFile(Restored()), old);

  host = ScriptedHost{};
  host.yesNoAnswers = {true};
  host.stopAfterPolls = 1;
  Run(JoinMode::Join);
  EXPECT_EQ(ReadFile(Restored()), old);
  EXPECT_TRUE(Temporaries().empty());

  WriteFile(set.piecePaths[2], last);
  host = ScriptedHost{};
  host.yesNoAnswers = {true};
  Run(JoinMode::Join);
  ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  EXPECT_EQ(fs::file_size(Restored()), 297u);
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(JoinTest, BadLastPieceEndsWithoutQuestion) {
  MadeSet set = Make(Recipe(2, 100));
  fs::remove(set.piecePaths[1]);
  Run(JoinMode::Join);
  EXPECT_TRUE(host.questions.empty());
  ExpectOnlyReport("沒有復原完成", "結合錯誤", IconKind::Error);
  EXPECT_EQ(report.lines, (Lines{"○：p.000", "×：p.001"}));
}

TEST_F(JoinTest, WrongPasswordThenRightOneThroughTheBox) {
  SetRecipe recipe = Recipe(2, 5000, 3);
  recipe.password = "right";
  Make(recipe);
  in.password = "wrong";
  host.passwordAnswers = {"right"};
  Run(JoinMode::Join);
  EXPECT_EQ(host.passwordPrompts, Lines{"密碼錯誤 請再一次輸入 加油～"});
  ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  EXPECT_EQ(ReadFile(Restored()), recipe.source);
  EXPECT_TRUE(out.passwordFromBox);
  EXPECT_EQ(out.boxPassword, "right");

  // Refused: nothing is created; check and delete never ask.
  fs::remove(Restored());
  host = ScriptedHost{};
  host.passwordAnswers = {"still wrong"};
  Run(JoinMode::Join);
  ExpectOnlyReport("密碼錯誤", "結合錯誤", IconKind::Error);
  EXPECT_FALSE(fs::exists(Restored()));
  host = ScriptedHost{};
  host.yesNoAnswers = {false};
  Run(JoinMode::Check);
  EXPECT_EQ(report.lines, Concat({"○：p.000", "○：p.001"}, Summary(2, 0, 0, 0)));
  EXPECT_TRUE(host.passwordPrompts.empty());
}

TEST_F(JoinTest, LegacyPasswordRecord) {
  SetRecipe recipe = Recipe(2, 300);
  recipe.legacyPassword = "old";
  Make(recipe);
  in.password = "old";
  Run(JoinMode::Join);
  ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  EXPECT_EQ(ReadFile(Restored()), recipe.source);
}

// skipWholeFileCheck: no whole-file check, even when the stored SourceCrc is wrong.
TEST_F(JoinTest, CrcCheckOffSkipsTheWholeFileCheck) {
  SetRecipe recipe = Recipe(2, 300);
  MadeSet set = MakeSet(folder, recipe);
  *set.index.sourceCrc ^= 0x1234;
  ASSERT_TRUE(WriteKpxIndexFile(set.indexPath, set.index));
  in.indexPath = set.indexPath;
  in.skipWholeFileCheck = true;
  EXPECT_EQ(Run(JoinMode::Join), SetJobOutcome::Done);
  ExpectOnlyReport("標準復原結合 (CRC未檢查)", "復原結束", IconKind::Information);
  EXPECT_TRUE(host.progress.empty() || host.progress.back() != "CRC檢查中…");

  // Checked, the mismatch is a warning: the file stays, no automatic delete, the delete offered.
  in.skipWholeFileCheck = false;
  in.deleteAfterJoin = true;
  host = ScriptedHost{};
  host.yesNoAnswers = {true};
  EXPECT_EQ(Run(JoinMode::Join), SetJobOutcome::Failed);
  ExpectOnlyReport("雖然復原結合出來但是CRC不符合", "復原結束", IconKind::Warning);
  EXPECT_EQ(ReadFile(Restored()), recipe.source);
  EXPECT_TRUE(fs::exists(set.piecePaths[0]) && fs::exists(set.piecePaths[1]));
  EXPECT_TRUE(out.deleteOffered);
  EXPECT_FALSE(out.deleteRan);
}

TEST_F(JoinTest, AutomaticDeleteMergesItsReport) {
  MadeSet set = Make(Recipe(3, 300));
  in.deleteAfterJoin = true;
  in.skipWholeFileCheck = true;
  Run(JoinMode::Join);
  ExpectOnlyReport("標準復原結合＆刪除 (CRC未檢查)", "復原結束", IconKind::Information);
  EXPECT_EQ(report.lines, (Lines{"====================", "正常結束     3", "刪除不可     0"}));
  EXPECT_FALSE(out.deleteOffered);
  for (const auto& p : set.piecePaths) EXPECT_FALSE(fs::exists(p));
}

TEST_F(JoinTest, DeleteMode) {
  MadeSet set = Make(Recipe(3, 300));
  fs::remove(set.piecePaths[1]);
  in.listOnlyBad = true;  // the delete lines are listed whatever the switches say
  in.groupByMark = true;
  EXPECT_EQ(Run(JoinMode::Delete), SetJobOutcome::Failed);
  EXPECT_EQ(report.lines, (Lines{"×：p.001", "====================", "正常結束     2", "刪除不可     1"}));
  ExpectOnlyReport("1檔案沒有砍乾淨喔", "刪除結束", IconKind::Warning);
  EXPECT_FALSE(fs::exists(set.piecePaths[0]));
  EXPECT_FALSE(fs::exists(set.piecePaths[2]));
  EXPECT_TRUE(fs::exists(set.indexPath));

  Make(Recipe(3, 300));
  host = ScriptedHost{};
  EXPECT_EQ(Run(JoinMode::Delete), SetJobOutcome::Done);
  ExpectOnlyReport("全部刪除完成", "刪除結束", IconKind::Information);
}

// With useTrash every existing piece counts as deleted and goes to the trash (a trash of
// the test's own, not the user's).
TEST_F(JoinTest, DeleteIntoTheTrash) {
  const std::string home = tmp / "home";
  fs::create_directories(home);
  const char* oldHome = std::getenv("HOME");
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  const std::string savedData = oldData ? oldData : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  MadeSet set = Make(Recipe(2, 100));
  in.useTrash = true;
  Run(JoinMode::Delete);
  oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
  oldData ? setenv("XDG_DATA_HOME", savedData.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  ExpectOnlyReport("全部刪除完成", "刪除結束", IconKind::Information);
  EXPECT_FALSE(fs::exists(set.piecePaths[0]));
  EXPECT_TRUE(fs::exists(home + "/.local/share/Trash/files/p.000"));
}

// The output takes restoredName's name part; the random stream is still seeded from the
// stored sourceName.
TEST_F(JoinTest, RestoredNameKeepsTheSeed) {
  SetRecipe recipe = Recipe(3, 700, 3);
  Make(recipe);
  in.renameRestored = true;
  in.restoredName = "/somewhere/else/renamed.bin";
  Run(JoinMode::Join);
  ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  EXPECT_EQ(ReadFile(folder + "/renamed.bin"), recipe.source);
  EXPECT_FALSE(fs::exists(Restored()));
  EXPECT_TRUE(out.restoredNameCut);
  EXPECT_EQ(out.restoredName, "renamed.bin");
}

TEST_F(JoinTest, DestinationRules) {
  SetRecipe recipe = Recipe(2, 100);
  Make(recipe);
  in.restoreIntoFolder = true;
  Run(JoinMode::Join);
  ExpectOnlyReport("請指定復原的位置", "結合錯誤", IconKind::Error);

  host = ScriptedHost{};
  in.restoreFolder = tmp / "nowhere";
  Run(JoinMode::Join);
  ExpectOnlyReport(tmp / "nowhere/沒有看到", "結合錯誤", IconKind::Error);
  EXPECT_FALSE(fs::exists(Restored()));

  host = ScriptedHost{};
  fs::create_directory(tmp / "out");
  in.restoreFolder = tmp / "out";
  Run(JoinMode::Join);
  ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  EXPECT_EQ(ReadFile(tmp / "out/source.bin"), recipe.source);

  // An existing file: declined it stays as it was; accepted it is replaced.
  WriteFile(tmp / "out/source.bin", "keep me");
  host = ScriptedHost{};
  host.yesNoAnswers = {false};
  Run(JoinMode::Join);
  EXPECT_EQ(host.questions, Lines{"有跟復原檔案相同檔名的檔案\n讓它寫入進去 你真的有確定嗎"});
  ExpectOnlyReport("復原處理已經被中斷了", "復原錯誤", IconKind::Error);
  EXPECT_EQ(test::ReadTextFile(tmp / "out/source.bin"), "keep me");
  host = ScriptedHost{};
  host.yesNoAnswers = {true};
  Run(JoinMode::Join);
  EXPECT_EQ(ReadFile(tmp / "out/source.bin"), recipe.source);
}

TEST_F(JoinTest, RestoredAttributesAndTime) {
  SetRecipe recipe = Recipe(2, 100);
  recipe.sourceAttr = 0x21;  // read-only
  recipe.sourceTime = ((2015 - 1980) << 25) | (6 << 21) | (15 << 16) | (10 << 11) | (30 << 5) | 5;
  Make(recipe);
  in.restoreAttributes = true;
  Run(JoinMode::Join);
  ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
  EXPECT_EQ(ReadDosTime(Restored()), recipe.sourceTime);
  EXPECT_EQ(ReadSourceAttr(Restored()) & 0x01, 0x01u);
  fs::permissions(Restored(), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(JoinTest, StopBetweenPieces) {
  struct Case {
    JoinMode mode;
    std::string text, caption;
  };
  for (const Case& c : std::vector<Case>{{JoinMode::Check, "檢查處理已經被中斷了", "檢查錯誤"},
                                         {JoinMode::Join, "復原處理時中斷", "復原錯誤"},
                                         {JoinMode::Delete, "刪除處理已經被中斷了", "刪除錯誤"}}) {
    Make(Recipe(3, 100));
    fs::remove(Restored());
    host = ScriptedHost{};
    host.stopAfterPolls = 1;
    Run(c.mode);
    ExpectOnlyReport(c.text, c.caption, IconKind::Error);
    if (c.mode != JoinMode::Delete) {
      EXPECT_EQ(report.lines, (Lines{"○：p.000", "○：p.001"}));
    }
    if (c.mode == JoinMode::Join) {
      EXPECT_FALSE(fs::exists(Restored())) << "a stopped join leaves no part";
    }
    EXPECT_TRUE(Temporaries().empty());
    if (c.mode == JoinMode::Delete) {
      EXPECT_TRUE(fs::exists(folder + "/p.002"));
    }
  }
}

// The driver's refusals come before any engine runs, with the caption of the mode, and the
// temporary index is removed on the way out.
TEST_F(JoinTest, DriverRefusals) {
  SetRecipe recipe = Recipe(2, 100);
  recipe.embed = true;
  MadeSet set = Make(recipe);
  in.extractHeaders = true;
  for (JoinMode mode : {JoinMode::Join, JoinMode::Check, JoinMode::Delete}) {
    host = ScriptedHost{};
    Run(mode);
    ExpectOnlyReport("這個分割檔案沒有使用外掛喔", JobCaption(mode), IconKind::Error);
    EXPECT_TRUE(DataFolderEmpty());
  }
  EXPECT_TRUE(fs::exists(set.piecePaths[0]));
  // The restored name's check still comes first in join mode.
  in.renameRestored = true;
  host = ScriptedHost{};
  Run(JoinMode::Join);
  ExpectOnlyReport("請指定一下復原檔名", "結合錯誤", IconKind::Error);
  in.renameRestored = false;
  in.extractHeaders = false;

  for (auto [scramble, flags] :
       std::vector<std::pair<int16_t, uint16_t>>{{4, 0}, {-1, 0}, {0, 4}, {0, 0x1F}}) {
    SetRecipe odd = Recipe(2, 100);
    odd.embed = false;
    MadeSet oddSet = Make(odd);
    oddSet.index.header.scramble = scramble;
    oddSet.index.header.flags = flags;
    ASSERT_TRUE(WriteKpxIndexFile(oddSet.indexPath, oddSet.index));
    host = ScriptedHost{};
    Run(JoinMode::Check);
    ExpectOnlyReport("很抱歉 我沒辦法對應這個版本喔", "檢查錯誤", IconKind::Error);
    EXPECT_TRUE(report.lines.empty());
  }

  host = ScriptedHost{};
  report.lines = {"old"};
  Run(static_cast<JoinMode>(3));
  EXPECT_TRUE(host.reports.empty());
  EXPECT_TRUE(report.lines.empty());
}

TEST_F(JoinTest, DamagedIndex) {
  MadeSet set = Make(Recipe(2, 100));
  const std::vector<uint8_t> whole = ReadFile(set.indexPath);
  // Cut inside the second pieceName: check and delete name the failure with a trailing blank.
  const size_t secondName = whole.size() - 2 - (2 + 5 + 4 + 2) + 2;
  WriteFile(set.indexPath, std::vector<uint8_t>(whole.begin(), whole.begin() + secondName + 2));
  for (JoinMode mode : {JoinMode::Join, JoinMode::Check, JoinMode::Delete}) {
    host = ScriptedHost{};
    fs::remove(Restored());
    Run(mode);
    ExpectOnlyReport(mode == JoinMode::Join ? "KPX檔案無法開啟" : "KPX檔案無法開啟 ", JobCaption(mode),
                     IconKind::Error);
  }
  EXPECT_EQ(report.lines, (Lines{}));  // delete: the first piece went, no line for it
  // An empty sourceName is a failed read as well.
  SetRecipe recipe = Recipe(1, 100);
  recipe.sourceName = "";
  Make(recipe);
  host = ScriptedHost{};
  Run(JoinMode::Check);
  ExpectOnlyReport("KPX檔案無法開啟", "檢查錯誤", IconKind::Error);
  EXPECT_FALSE(out.indexTextsRead);
}

// The large form reaches the engine of its kind: the pieces of 2 GiB that are missing here are
// listed from the records' 64-bit sizes. A large-form header whose sizes no writer produces is
// an index that cannot be read.
TEST_F(JoinTest, LargeIndexesGoToTheEngineOfTheirKind) {
  for (uint16_t flags : {0x0002, 0x0223}) {
    SCOPED_TRACE(flags);
    KpxIndex index = LargeSampleIndex(flags);
    ASSERT_TRUE(WriteKpxIndexFile(folder + "/large.kpx", index));
    in.indexPath = folder + "/large.kpx";
    host = ScriptedHost{};
    Run(JoinMode::Check);
    EXPECT_EQ(report.lines, Concat({"×：movie.000", "×：movie.001", "×：movie.002"}, Summary(0, 0, 0, 3)));
    EXPECT_EQ(out.indexValues[1], "4,147,483,654 Byte");
    EXPECT_TRUE(host.reports.empty()) << host.reports[0].text;
  }
  std::vector<uint8_t> bytes = EncodeKpxIndex(LargeSampleIndex(0x0002));
  bytes[24 + 4] = 0;  // a 64-bit size below 2^31
  bytes[24 + 5] = bytes[24 + 6] = bytes[24 + 7] = bytes[24 + 3] = 0;
  WriteFile(folder + "/large.kpx", bytes);
  host = ScriptedHost{};
  Run(JoinMode::Check);
  ExpectOnlyReport("KPX檔案無法開啟", "檢查錯誤", IconKind::Error);
}

// Records as no split writes them. The check and the delete name a failed read of a pieceName's
// bytes (none, cut short or more than the reading buffer holds) with a trailing blank, the join
// without; every other unreadable part is "KPX檔案無法開啟". What the engine can still use is no
// damage: a name of the longest length, a negative size (a piece of the wrong length), a long
// legacy password, a source name that leads out of the folder (only the join refuses to restore it).
TEST_F(JoinTest, RecordsNoSplitWrites) {
  auto legacy = [](KpxIndex& index, size_t length) {
    index.header.flags |= PasswordFormLegacy;
    index.password.legacy = {static_cast<uint16_t>(length ^ 0x0303), 3, std::string(length, 'x')};
  };
  struct Case {
    const char* what;
    std::function<void(KpxIndex&)> edit;
    std::string checkReport;  // empty: the check reaches its summary with checkLines
    Lines checkLines;
  };
  const std::string longest(311, 'n');
  const std::vector<Case> cases = {
      {"empty piece name", [](KpxIndex& i) { i.pieces[1].pieceName.clear(); }, "KPX檔案無法開啟 ", {}},
      {"piece name of 312 bytes",
       [](KpxIndex& i) { i.pieces[1].pieceName.assign(312, 'n'); },
       "KPX檔案無法開啟 ",
       {}},
      {"legacy password of no bytes", [&](KpxIndex& i) { legacy(i, 0); }, "KPX檔案無法開啟", {}},
      {"legacy password of 2000 bytes", [&](KpxIndex& i) { legacy(i, 2000); }, "KPX檔案無法開啟", {}},
      {"negative piece count", [](KpxIndex& i) { i.header.pieceCount = -1; }, "KPX檔案無法開啟", {}},
      {"piece name of 311 bytes", [&](KpxIndex& i) { i.pieces[1].pieceName = longest; }, "",
       Concat({"○：p.000", "×：" + longest}, Summary(1, 0, 0, 1))},
      {"negative data size", [](KpxIndex& i) { i.pieces[1].dataSize = -1; }, "",
       Concat({"○：p.000", "△：p.001"}, Summary(1, 1, 0, 0))},
      {"legacy password of 1999 bytes", [&](KpxIndex& i) { legacy(i, 1999); }, "",
       Concat({"○：p.000", "○：p.001"}, Summary(2, 0, 0, 0))},
      {"source name with a folder", [](KpxIndex& i) { i.sourceName = "../source.bin"; }, "",
       Concat({"○：p.000", "○：p.001"}, Summary(2, 0, 0, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadeSet set = Make(Recipe(2, 100));
    c.edit(set.index);
    ASSERT_TRUE(WriteKpxIndexFile(set.indexPath, set.index));
    host = ScriptedHost{};
    host.yesNoAnswers = {false};  // a clean check asks to join
    Run(JoinMode::Check);
    if (c.checkReport.empty()) {
      EXPECT_TRUE(host.reports.empty()) << host.reports[0].text;
      EXPECT_EQ(report.lines, c.checkLines);
      continue;
    }
    ExpectOnlyReport(c.checkReport, "檢查錯誤", IconKind::Error);
    host = ScriptedHost{};
    Run(JoinMode::Join);
    ExpectOnlyReport("KPX檔案無法開啟", "結合錯誤", IconKind::Error);
    EXPECT_FALSE(fs::exists(Restored()));
  }
}

// Names from the index never lead a check, join or delete out of the piece folder.
TEST_F(JoinTest, PieceNamesThatLeaveTheFolder) {
  WriteFile(tmp / "outside.bin", std::string(100, 'o'));
  SetRecipe recipe = Recipe(3, 100);
  recipe.names = {"p.000", "../outside.bin", "p.002"};
  MadeSet set = Make(recipe);
  in.deleteBadPieces = true;
  in.pieceSearch = PieceSearch::AllLevels;
  Run(JoinMode::Check);
  EXPECT_EQ(report.lines, Concat({"○：p.000", "×：../outside.bin", "○：p.002"}, Summary(2, 0, 0, 1)));
  Run(JoinMode::Delete);
  EXPECT_EQ(report.lines,
            (Lines{"×：../outside.bin", "====================", "正常結束     2", "刪除不可     1"}));
  EXPECT_EQ(test::ReadTextFile(tmp / "outside.bin"), std::string(100, 'o'));
}

TEST_F(JoinTest, RestoredNamesThatLeaveTheFolder) {
  for (const std::string name : {"../evil.bin", "..", "."}) {
    SetRecipe recipe = Recipe(2, 100);
    recipe.sourceName = name;
    Make(recipe);
    host = ScriptedHost{};
    Run(JoinMode::Join);
    ExpectOnlyReport(name + "不是可以使用的復原檔名", "結合錯誤", IconKind::Error);
    EXPECT_FALSE(fs::exists(tmp / "evil.bin"));
    EXPECT_TRUE(report.lines.empty());
  }
  // A changed file name of ".." is refused the same way.
  Make(Recipe(2, 100));
  in.renameRestored = true;
  in.restoredName = "..";
  host = ScriptedHost{};
  Run(JoinMode::Join);
  ExpectOnlyReport("..不是可以使用的復原檔名", "結合錯誤", IconKind::Error);
}

// A record that names the index itself is neither examined nor deleted: neither deleteBadPieces
// nor a delete may destroy the index the job is reading.
TEST_F(JoinTest, RecordNamingTheIndexLeavesTheIndexAlone) {
  SetRecipe recipe = Recipe(3, 100);
  recipe.names = {"p.000", recipe.indexName, "p.002"};
  MadeSet set = Make(recipe);
  const std::vector<uint8_t> index = ReadFile(set.indexPath);
  in.deleteBadPieces = true;
  Run(JoinMode::Check);
  EXPECT_EQ(report.lines, Concat({"○：p.000", "×：set.kpx", "○：p.002"}, Summary(2, 0, 0, 1)));
  Run(JoinMode::Delete);
  EXPECT_EQ(report.lines, (Lines{"×：set.kpx", "====================", "正常結束     2", "刪除不可     1"}));
  EXPECT_EQ(ReadFile(set.indexPath), index);
}

// Delete never follows a link to delete its target, nor removes the link.
TEST_F(JoinTest, DeleteLeavesLinksAndTheirTargets) {
  MadeSet set = Make(Recipe(2, 100));
  WriteFile(tmp / "target", "precious");
  fs::remove(set.piecePaths[1]);
  fs::create_symlink(tmp / "target", set.piecePaths[1]);
  Run(JoinMode::Delete);
  EXPECT_EQ(report.lines, (Lines{"×：p.001", "====================", "正常結束     1", "刪除不可     1"}));
  EXPECT_TRUE(fs::is_symlink(set.piecePaths[1]));
  EXPECT_EQ(test::ReadTextFile(tmp / "target"), "precious");
}

// The restored file never replaces a piece of the set or the index it is read from.
TEST_F(JoinTest, RestoredFileNeverReplacesThePiecesOrTheIndex) {
  for (const std::string name : {"p.001", "set.kpx", "link-to-piece"}) {
    SetRecipe recipe = Recipe(3, 100);
    recipe.sourceName = name;
    MadeSet set = Make(recipe);
    if (name == "link-to-piece") fs::create_hard_link(set.piecePaths[2], folder + "/" + name);
    const std::vector<uint8_t> indexBytes = ReadFile(set.indexPath);
    host = ScriptedHost{};
    Run(JoinMode::Join);
    ExpectOnlyReport(folder + "/" + name + "是這組分割的檔案 不能當作復原檔案", "結合錯誤", IconKind::Error);
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(ReadFile(set.piecePaths[1]), set.stored[1]);
    EXPECT_EQ(ReadFile(set.piecePaths[2]), set.stored[2]);
    EXPECT_EQ(ReadFile(set.indexPath), indexBytes);
    fs::remove(folder + "/link-to-piece");
  }
  // A missing piece whose name the restored file takes: the output is never read as that piece.
  SetRecipe recipe = Recipe(3, 100);
  recipe.sourceName = "p.002";
  MadeSet set = Make(recipe);
  fs::remove(set.piecePaths[2]);
  host = ScriptedHost{};
  Run(JoinMode::Join);
  EXPECT_EQ(report.lines, (Lines{"○：p.000", "○：p.001", "×：p.002"}));
  EXPECT_FALSE(fs::exists(folder + "/p.002"));
}

TEST_F(JoinTest, PiecesInSubfolders) {
  MadeSet set = Make(Recipe(3, 100));
  fs::create_directories(folder + "/a/b");
  fs::create_directories(folder + "/c");
  fs::rename(set.piecePaths[1], folder + "/a/b/p.001");
  fs::rename(set.piecePaths[2], folder + "/c/p.002");
  WriteFile(folder + "/b-decoy", "");
  for (auto [depth, lines] : std::vector<std::pair<int, Lines>>{{0, {"○：p.000", "×：p.001", "×：p.002"}},
                                                                {1, {"○：p.000", "×：p.001", "○：p.002"}},
                                                                {2, {"○：p.000", "○：p.001", "○：p.002"}}}) {
    in.pieceSearch = static_cast<PieceSearch>(depth);
    host = ScriptedHost{};
    host.yesNoAnswers = {false};
    Run(JoinMode::Check);
    EXPECT_EQ(report.lines, Concat(lines, Summary(depth == 2 ? 3 : depth + 1, 0, 0, 2 - depth))) << depth;
  }
  // First listed wins: a bad copy in "B" (before "a") is the one checked.
  fs::create_directories(folder + "/B");
  WriteFile(folder + "/B/p.001", std::string(5, 'x'));
  in.pieceSearch = PieceSearch::AllLevels;
  Run(JoinMode::Check);
  EXPECT_EQ(report.lines[1], "△：p.001");
}

// A set made by the split engine: scrambled, with a password, the index embedded.
TEST_F(JoinTest, SetMadeBySplit) {
  const std::vector<uint8_t> source = PatternBytes(300000, 5);
  const SplitRequest split = ProtectedSplit(source, "64");
  ASSERT_TRUE(Split(split));
  const std::string last = folder + "/part004.dat";
  ASSERT_TRUE(fs::exists(last));
  ExpectCheckJoinsBack(last, source, 5);
  EXPECT_TRUE(DataFolderEmpty());
}

TEST(MergeDeleteMarker, AfterTheFirstWords) {
  EXPECT_EQ(MergeDeleteMarker("復原正常完成"), "復原正常完成＆刪除");
  EXPECT_EQ(MergeDeleteMarker("標準復原結合 (CRC未檢查)"), "標準復原結合＆刪除 (CRC未檢查)");
  EXPECT_EQ(MergeDeleteMarker("ab"), "ab＆刪除");
}

TEST(PieceReportLine, OneLinePerPiece) {
  EXPECT_EQ(PieceReportLine(MarkCrc, "part.003"), "▲：part.003");
  EXPECT_EQ(PieceReportLine(MarkOther, "a\nb\tc"), "×：a?b?c");
  EXPECT_EQ(PieceReportLine(MarkNormal, "\xA4\xC0\xB3\xCE.001"), "○：分割.001");
}

}  // namespace
}  // namespace plova
