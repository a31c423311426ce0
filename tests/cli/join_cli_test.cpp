// plova-cli check, join and delete as a user meets them: exit status, exact output, files left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CliRun.h"
#include "platform/FileAttributes.h"
#include "support/JoinTestSets.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::MadeSet;
using test::PatternBytes;
using test::ReadFile;
using test::RunCli;
using test::SetRecipe;
using test::TempDir;
using test::WriteFile;

// The exact report for three intact pieces: a line for each piece, a ruler and the four counts.
// The plain and the disguised set must both produce it byte for byte, so the uneven padding before
// the counts is part of what is tested.
const std::string kClean =
    "○：p.000\n○：p.001\n○：p.002\n"
    "====================\n○：正常       3\n△：問題     0\n▲：CRC        0\n×：其他     0\n";

// Make or MakeDisguised writes a set into tmp and keeps its description in set; Corrupt and
// fs::remove then damage its files, and Run starts the program on set.indexPath. A test that calls
// Run without making a set has to fill in indexPath itself.
class JoinCliTest : public ::testing::Test {
 protected:
  // Assigns just four fields of recipe, so setKind, headers and sourceTime keep what an earlier
  // step gave them. A test that goes from a disguised set to a plain one therefore resets recipe
  // first, while the join options test sets sourceTime once and has it in every round.
  MadeSet Make(int16_t scramble = 3, const std::string& password = "") {
    recipe.source = PatternBytes(3000, 4);
    recipe.sizes = {1000, 1000, 1000};
    recipe.scramble = scramble;
    recipe.password = password;
    set = test::MakeSet(tmp.path(), recipe);
    return set;
  }
  // Three pieces, each behind a disguise header of its own length.
  MadeSet MakeDisguised() {
    recipe.source = PatternBytes(3000, 4);
    recipe.sizes = {1000, 1000, 1000};
    recipe.scramble = 3;
    recipe.setKind = 1;
    // The lengths differ so that a header length taken from the wrong piece shows up: skipping
    // p.000's 70 bytes in p.001 would leave 10 header bytes in front of its data.
    recipe.headers = {PatternBytes(70, 1), PatternBytes(80, 2), PatternBytes(90, 3)};
    set = test::MakeSet(tmp.path(), recipe);
    return set;
  }
  // Deletes into the trash go to a trash of the test's own while the fixture lives.
  void OwnTrash() {
    // Call this once per test and before Run. A second call would save the redirected values as
    // well, and TearDown, which replays the list in order, would put those back last.
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* old = std::getenv(name);
      // The value is copied into a string because setenv below may invalidate the pointer from
      // getenv. An unset variable is kept as nullopt, apart from one that is set but empty.
      savedEnv.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("HOME", (tmp / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (tmp / "home/share").c_str(), 1);
  }
  void TearDown() override {
    // A variable that was unset before is removed again, not set to an empty string. Without
    // OwnTrash the list is empty and nothing happens.
    for (const auto& [name, value] : savedEnv) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  // The slash operator binds before the plus, so the folder path is built first and the piece name
  // appended. Trash/files under XDG_DATA_HOME is where the desktop trash layout keeps the deleted
  // files themselves.
  std::string Trashed(const std::string& piece) { return tmp / "home/share/Trash/files" + "/" + piece; }
  // The command and the index path go in front of the options: Run("check", {"-y"}) starts the
  // program with check, the index path and -y. args is taken by value, so a caller's list stays
  // unchanged.
  CliResult Run(const std::string& command, std::vector<std::string> args) {
    args.insert(args.begin(), {command, set.indexPath});
    return RunCli(args);
  }
  // Flips one bit and keeps the length, so the piece fails by its CRC and not by its size. It
  // starts from the stored bytes, so a second call on the same piece writes the same damage
  // instead of undoing it. The count is from 0: Corrupt(1) hits p.001.
  void Corrupt(size_t piece) {
    std::vector<uint8_t> bad = set.stored[piece];
    bad[10] ^= 1;
    WriteFile(set.piecePaths[piece], bad);
  }

  TempDir tmp;
  SetRecipe recipe;
  MadeSet set;
  // Initialised from tmp, so it has to stay declared after it. This is where a join without --dest
  // and --name puts the file.
  const std::string restored = tmp / "source.bin";
  std::vector<std::pair<const char*, std::optional<std::string>>> savedEnv;
};

TEST_F(JoinCliTest, CheckPrintsTheReportAndJoinsOnlyWhenAsked) {
  Make();
  CliResult r = Run("check", {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kClean);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(restored));  // -y does not turn a check into a join either
  r = Run("check", {"-y"});
  EXPECT_FALSE(fs::exists(restored));

  r = Run("check", {"--join"});
  EXPECT_EQ(r.status, 0);
  // The join's closing line takes the place of the ruler and the counts; the piece lines are the
  // same as in a plain check.
  EXPECT_EQ(r.out, "○：p.000\n○：p.001\n○：p.002\n復原結束: 復原正常完成\n");
  EXPECT_EQ(ReadFile(restored), recipe.source);
}

TEST_F(JoinCliTest, CheckOfABadSet) {
  Make();
  Corrupt(1);
  fs::remove(set.piecePaths[0]);
  CliResult r = Run("check", {"--only-bad", "--sort"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "▲：p.001\n×：p.000\n"
            "====================\n○：正常       1\n△：問題     0\n▲：CRC        1\n×：其他     1\n");
  EXPECT_EQ(r.err, "");
  // Deleting asks first, as the delete does: with no terminal and no -y nothing goes.
  r = Run("check", {"--delete-bad"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "plova-cli: 什麼都沒有刪除（請用 -y 確認）\n");
  EXPECT_TRUE(fs::exists(set.piecePaths[1]));
  r = Run("check", {"--delete-bad", "-y"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(set.piecePaths[1]));
  EXPECT_TRUE(fs::exists(set.piecePaths[2]));
  r = Run("check", {"--depth", "3"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "plova-cli: --depth 只接受 0、1、2 或 all（請參考 'plova-cli check --help'）\n");
}

// --save-report writes what the check printed, with CR LF ends, for plova-cli urls to read.
TEST_F(JoinCliTest, CheckSavesItsReportForTheUrlList) {
  Make();
  fs::remove(set.piecePaths[1]);
  CliResult r = Run("check", {"--only-bad", "--save-report", tmp / "set.LOG"});
  EXPECT_EQ(r.status, 1);
  std::string crlf;
  for (char c : r.out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(test::ReadTextFile(tmp / "set.LOG"), crlf);
  WriteFile(tmp / "all.txt", std::string("http://h/p.000\nhttp://h/p.001\n"));
  r = RunCli({"urls", tmp / "set.LOG", tmp / "all.txt", tmp / "set.LST"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::ReadTextFile(tmp / "set.LST"), "http://h/p.001\r\n");

  r = Run("check", {"--save-report", tmp / "no/set.LOG"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("檔案輸出錯誤: " + tmp / "no/set.LOG" + "無法寫入", 0), 0u) << r.err;
}

// check --delete-bad deletes into the trash with --trash.
TEST_F(JoinCliTest, CheckDeletesBadPiecesIntoTheTrash) {
  // Runs before the program is started, because the trash location reaches it through the
  // environment.
  OwnTrash();
  Make();
  Corrupt(1);
  CliResult r = Run("check", {"--delete-bad", "-y", "--trash"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(set.piecePaths[1]));
  EXPECT_TRUE(fs::exists(Trashed("p.001")));
  EXPECT_TRUE(fs::exists(set.piecePaths[0]));
}

// The join a clean check goes on to takes the join's options; the protected set needs
// --password-file in every case.
TEST_F(JoinCliTest, CheckJoinTakesTheJoinsOptions) {
  OwnTrash();
  WriteFile(tmp / "pw.txt", "secret\n");
  fs::create_directory(tmp / "out");
  const std::string lines = "○：p.000\n○：p.001\n○：p.002\n";
  const std::string deleted = "====================\n正常結束     3\n刪除不可     0\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string restoredAt;
    bool piecesGone = false;
    bool trashed = false;
    bool attributes = false;
  };
  const std::vector<Case> cases = {
      {{"--dest", tmp / "out", "--name", "new.bin"}, lines + "復原結束: 復原正常完成\n", tmp / "out/new.bin"},
      {{"--no-crc"}, lines + "復原結束: 標準復原結合 (CRC未檢查)\n", restored},
      {{"--attr"}, lines + "復原結束: 復原正常完成\n", restored, false, false, true},
      {{"--delete-after"}, deleted + "復原結束: 復原正常完成＆刪除\n", restored, true},
      {{"--delete-after", "--trash"}, deleted + "復原結束: 復原正常完成＆刪除\n", restored, true, true},
  };
  recipe.sourceTime = ((2015 - 1980) << 25) | (6 << 21) | (15 << 16) | (10 << 11) | (30 << 5) | 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    Make(3, "secret");
    fs::remove(c.restoredAt);
    std::vector<std::string> args = {"--join", "--password-file", tmp / "pw.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliResult r = Run("check", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(ReadFile(c.restoredAt), recipe.source);
    EXPECT_EQ(fs::exists(set.piecePaths[0]), !c.piecesGone);
    EXPECT_EQ(fs::exists(Trashed("p.000")), c.trashed);
    EXPECT_EQ(ReadDosTime(c.restoredAt) == recipe.sourceTime, c.attributes);
    fs::remove_all(tmp / "home");
  }
  CliResult r = Run("check", {"--join", "-p", "x", "--password-file", tmp / "pw.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "plova-cli: --password 與 --password-file 不能同時指定（請參考 'plova-cli check --help'）\n");
}

TEST_F(JoinCliTest, JoinAndItsOptions) {
  Make(3, "secret");
  WriteFile(tmp / "pw.txt", "secret\r\nnext line\n");
  fs::create_directory(tmp / "out");
  CliResult r =
      Run("join", {"--password-file", tmp / "pw.txt", "--dest", tmp / "out", "--name", "a/b/new.bin"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "○：p.000\n○：p.001\n○：p.002\n復原結束: 復原正常完成\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(tmp / "out/new.bin"), recipe.source);
  // A job reports once: the missing folder, and not the failed join after it as well.
  r = Run("join", {"-p", "secret", "--dest", tmp / "none"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "結合錯誤: " + tmp / "none/沒有看到\n");

  // An existing file is replaced only with -y; without a terminal the question gets no.
  r = Run("join", {"-p", "secret", "--dest", tmp / "out", "--name", "new.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "復原錯誤: 復原處理已經被中斷了\n");
  r = Run("join", {"-p", "secret", "--dest", tmp / "out", "--name", "new.bin", "-y", "--no-crc"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "○：p.000\n○：p.001\n○：p.002\n復原結束: 標準復原結合 (CRC未檢查)\n");

  // A wrong password gets the same text in the box, and is refused before anything is written.
  r = Run("join", {"-p", "wrong"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "結合錯誤: 密碼錯誤\n");
  EXPECT_FALSE(fs::exists(restored));
  r = Run("join", {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "結合錯誤: 要輸入密碼喔\n");
  r = Run("join", {"-p", "x", "--password-file", tmp / "pw.txt"});
  EXPECT_EQ(r.status, 2);
}

TEST_F(JoinCliTest, ForcedJoinOnlyWithForce) {
  Make();
  Corrupt(1);
  CliResult r = Run("join", {"-y"});
  EXPECT_EQ(r.status, 1);
  // Without --force the join stops at the first bad piece: p.002 is never listed, and -y does not
  // change that.
  EXPECT_EQ(r.out, "○：p.000\n▲：p.001\n");
  EXPECT_EQ(r.err, "結合錯誤: 沒有復原完成\n");
  r = Run("join", {"-y", "--force"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "○：p.000\n▲：p.001\n○：p.002\n復原結束: 復原處理結束\n無法正常復原完成\n");
  // A forced join leaves the bad piece out and does not fill the gap: source bytes 0 to 999 are
  // followed directly by 2000 to 2999, giving 2000 bytes. The status stays 1.
  std::vector<uint8_t> expected(recipe.source.begin(), recipe.source.begin() + 1000);
  expected.insert(expected.end(), recipe.source.begin() + 2000, recipe.source.end());
  EXPECT_EQ(ReadFile(restored), expected);
}

TEST_F(JoinCliTest, ChecksumMismatchIsAFailure) {
  Make(0);
  *set.index.sourceCrc ^= 1;
  ASSERT_TRUE(WriteKpxIndexFile(set.indexPath, set.index));
  CliResult r = Run("join", {"--delete-after"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "復原結束: 雖然復原結合出來但是CRC不符合\n");
  EXPECT_TRUE(fs::exists(set.piecePaths[0]));  // no automatic delete after a mismatch
}

TEST_F(JoinCliTest, DeleteAsksFirst) {
  Make();
  CliResult r = Run("delete", {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "plova-cli: 什麼都沒有刪除（請用 -y 確認）\n");
  EXPECT_TRUE(fs::exists(set.piecePaths[0]));
  fs::remove(set.piecePaths[2]);
  r = Run("delete", {"-y"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "×：p.002\n====================\n正常結束     2\n刪除不可     1\n");
  EXPECT_EQ(r.err, "刪除結束: 1檔案沒有砍乾淨喔\n");
  EXPECT_FALSE(fs::exists(set.piecePaths[0]));
}

// A trash that cannot take the pieces: every move fails, so every piece stays, is listed, and the
// job fails; a join that restored the file says so together with what was left behind.
TEST_F(JoinCliTest, FailedMovesToTheTrashAreFailedDeletes) {
  Make();
  const char* oldHome = std::getenv("HOME");
  const std::string home = oldHome ? oldHome : "";
  setenv("HOME", "/proc/nonexistent", 1);
  setenv("XDG_DATA_HOME", "/proc/nonexistent/share", 1);
  // The delete can run first because it fails for every piece, which leaves the join a full set to
  // work on.
  CliResult deleted = Run("delete", {"-y", "--trash"});
  CliResult joined = Run("join", {"--delete-after", "--trash"});
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_DATA_HOME");

  const std::string left =
      "×：p.000\n×：p.001\n×：p.002\n====================\n正常結束     0\n刪除不可     3\n";
  EXPECT_EQ(deleted.status, 1);
  EXPECT_EQ(deleted.out, left);
  EXPECT_EQ(deleted.err, "刪除結束: 3檔案沒有砍乾淨喔\n");
  EXPECT_EQ(joined.status, 1);
  EXPECT_EQ(joined.out, left) << "the delete's report takes the join's place";
  EXPECT_EQ(joined.err, "復原結束: 復原正常完成 ※3檔案沒有砍乾淨喔\n");
  EXPECT_EQ(ReadFile(restored), recipe.source);
  for (const std::string& piece : set.piecePaths) EXPECT_TRUE(fs::exists(piece)) << piece;
}

// A disguised set needs no plugin: check, join and delete skip each piece's header, and
// --extract-headers writes the headers out instead of joining.
TEST_F(JoinCliTest, DisguisedSet) {
  MakeDisguised();
  CliResult r = Run("check", {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kClean);

  fs::create_directory(tmp / "out");
  // The names end in the piece's number with five digits and the piece's own extension, so p.001
  // gives __flowers_00001.001.
  r = Run("join", {"--extract-headers", "--dest", tmp / "out"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "○：" + tmp / "out/__flowers_00000.000\n○：" + tmp / "out/__flowers_00001.001\n○：" +
                       tmp / "out/__flowers_00002.002\n復原結束: 復原正常完成\n");
  EXPECT_EQ(ReadFile(tmp / "out/__flowers_00001.001"), recipe.headers[1]);
  EXPECT_FALSE(fs::exists(restored));

  r = Run("join", {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(restored), recipe.source);
  r = Run("delete", {"-y"});
  EXPECT_EQ(r.status, 0);
  // The complete delete words its second count differently from the reports of partial deletes and
  // of --delete-after, and its closing line goes to stdout instead of stderr. Keep the two
  // wordings apart.
  EXPECT_EQ(r.out, "====================\n正常結束     3\n不可刪除     0\n刪除結束: 全部刪除完成\n");

  // A plain set has no headers to take out.
  recipe = SetRecipe{};
  Make();
  r = Run("join", {"--extract-headers"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "結合錯誤: 這個分割檔案沒有使用外掛喔\n");
}

// --extract-headers on check and delete: a plain set is refused whatever the job; a disguised
// set's delete speaks the extraction's texts, and its clean check goes on to the extraction.
TEST_F(JoinCliTest, ExtractHeadersOnCheckAndDelete) {
  const std::string out = tmp / "out";
  fs::create_directory(out);
  struct Case {
    bool disguised;
    std::string command;
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  // The disguised delete expects a closing message worded differently from the plain delete's,
  // which is the sign that --extract-headers took effect.
  const std::vector<Case> cases = {
      {false, "check", {}, 1, "", "檢查錯誤: 這個分割檔案沒有使用外掛喔\n"},
      {false, "check", {"--join"}, 1, "", "檢查錯誤: 這個分割檔案沒有使用外掛喔\n"},
      {false, "delete", {"-y"}, 1, "", "刪除錯誤: 這個分割檔案沒有使用外掛喔\n"},
      {true,
       "delete",
       {"-y"},
       1,
       "×：p.002\n====================\n正常結束     2\n刪除不可     1\n",
       "刪除結束: 1檔案沒有刪除乾淨喔\n"},
      {true,
       "check",
       {"--join", "--dest", out},
       0,
       "○：" + out + "/__flowers_00000.000\n○：" + out + "/__flowers_00001.001\n○：" + out +
           "/__flowers_00002.002\n復原結束: 復原正常完成\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + (c.disguised ? " of a disguised set" : " of a plain set"));
    // The reset drops the disguise of the round before; Make alone would keep it.
    recipe = SetRecipe{};
    c.disguised ? MakeDisguised() : Make();
    // One piece is taken away to bring out the failure text, hence the counts of 2 and 1 in that
    // case.
    if (c.command == "delete" && c.disguised) fs::remove(set.piecePaths[2]);
    std::vector<std::string> args = c.args;
    args.push_back("--extract-headers");
    CliResult r = Run(c.command, args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(restored));
    // p.000 disappears in the disguised delete alone. The plain delete is refused before it
    // touches a piece, and a check leaves the pieces in place.
    EXPECT_EQ(fs::exists(set.piecePaths[0]), c.command != "delete" || !c.disguised);
  }
  // Relies on the last case being a disguised one, since recipe still holds that round's headers
  // here.
  EXPECT_EQ(ReadFile(out + "/__flowers_00001.001"), recipe.headers[1]);
}

TEST_F(JoinCliTest, RefusedIndex) {
  // No set is made, so the path is filled in by hand and names a file that does not exist.
  set.indexPath = tmp / "none.kpx";
  CliResult r = Run("check", {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "檢查錯誤: KPX檔案沒有看到\n");
}

}  // namespace
}  // namespace plova
