// What plova-cli split --recovery and the SHA-256 list leave for the receiver, as the receiver
// meets it: check says whether a damaged set can be repaired, repair restores it, join works, and
// the list is one sha256sum reads; a damage the CRC-16 lets through is caught by every job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CliRun.h"
#include "format/Sha256List.h"
#include "support/CrcCollision.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::PatternBytes;
using test::ReadFile;
using test::ReadTextFile;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

// What sha256sum says of a list, run in its folder.
int Sha256sum(const std::string& folder, const std::string& options) {
  return std::system(("cd '" + folder + "' && sha256sum --quiet -c " + options + " movie.sha256").c_str());
}

// The README's check of a restored file movie.bin, run by bash in its folder.
int CheckRestored(const std::string& folder, const std::string& list) {
  const std::string command = "split -b \"$(sed -n 's/^# restored block size: //p' " + list +
                              ")\" --filter=sha256sum movie.bin | cut -c1-64 | cmp - <(sed -n 's/^# restored block: //p' " +
                              list + ") && echo OK";
  WriteFile(folder + "/check.sh", command + "\n");
  return std::system(("cd '" + folder + "' && bash check.sh | grep -qx OK").c_str());
}

void CollideCrc(const std::string& path) { ASSERT_TRUE(test::CollideCrc(path)) << path; }

class RecoveryCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("command -v par2 >/dev/null && command -v sha256sum >/dev/null"), 0)
        << "par2 and sha256sum are needed";
    WriteFile(src, source);
  }

  // An 80 KiB source in 20 pieces of 4 KiB, with the extra options.
  CliResult Split(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"split", src, "-s", "4", "-u", "K", "-o", index};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCli(args);
  }
  std::string Piece(int i) const {
    char name[32];
    std::snprintf(name, sizeof name, "movie%03d.pdf", i);
    return tmp / name;
  }
  // The check's report and what follows it on stdout.
  static std::string Tail(const std::string& out) {
    const size_t rule = out.find("====================\n");
    return rule == std::string::npos ? out : out.substr(rule);
  }

  TempDir tmp;
  const std::string src = tmp / "movie.bin";
  const std::string index = tmp / "movie.KPX";
  const std::vector<uint8_t> source = PatternBytes(80 * 1024, 33);
};

TEST_F(RecoveryCliTest, ALostAndADamagedPieceAreRepairedAndTheSetJoins) {
  const CliResult split = Split({"--recovery", "10"});
  ASSERT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(split.out, "分割結束: 分割正常完成\nSHA-256清單：movie.sha256\n修復資料：movie.par2 (10%，最多可以遺失2個分割檔案)\n");
  fs::remove(src);
  EXPECT_EQ(Sha256sum(tmp.path(), "--strict"), 0) << "a whole set passes before any join";

  const std::vector<uint8_t> lost = ReadFile(Piece(5));
  const std::vector<uint8_t> whole = ReadFile(Piece(12));
  fs::remove(Piece(5));
  std::vector<uint8_t> damaged = whole;
  damaged[300] ^= 0x40;
  WriteFile(Piece(12), damaged);

  const CliResult check = RunCli({"check", index});
  EXPECT_EQ(check.status, 1) << "the set is still bad";
  EXPECT_EQ(Tail(check.out),
            "====================\n○：正常      18\n△：問題     0\n▲：CRC        1\n×：其他     1\n"
            "可以用修復資料修復\n修復資料最多可以修復2個遺失或損壞的分割檔案，這次有2個：在範圍內\n");

  const CliResult repair = RunCli({"repair", index});
  ASSERT_EQ(repair.status, 0) << repair.err;
  EXPECT_EQ(ReadFile(Piece(5)), lost);
  EXPECT_EQ(ReadFile(Piece(12)), whole);

  const CliResult join = RunCli({"join", index});
  EXPECT_EQ(join.status, 0) << join.err;
  EXPECT_EQ(ReadFile(src), source);
  EXPECT_EQ(CheckRestored(tmp.path(), "movie.sha256"), 0);
}

// With the index embedded into the last piece and its file gone, the receiver names that piece:
// the extras, named after the index, are found all the same.
TEST_F(RecoveryCliTest, TheLastPieceWithTheIndexLeadsToTheExtras) {
  ASSERT_EQ(Split({"--embed", "--recovery", "10"}).status, 0);
  ASSERT_FALSE(fs::exists(index));
  const std::vector<uint8_t> lost = ReadFile(Piece(4));
  fs::remove(Piece(4));
  const CliResult check = RunCli({"check", Piece(19)});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out.substr(check.out.rfind("×：其他")), "×：其他     1\n可以用修復資料修復\n"
            "修復資料最多可以修復2個遺失或損壞的分割檔案，這次有1個：在範圍內\n");

  const CliResult repair = RunCli({"repair", Piece(19)});
  ASSERT_EQ(repair.status, 0) << repair.err;
  EXPECT_EQ(ReadFile(Piece(4)), lost);
  fs::remove(src);
  EXPECT_EQ(RunCli({"join", Piece(19)}).status, 0);
  EXPECT_EQ(ReadFile(src), source);
  EXPECT_EQ(Sha256sum(tmp.path(), "--strict"), 0);
  EXPECT_EQ(CheckRestored(tmp.path(), "movie.sha256"), 0);
}

// Recovery is sized in whole pieces: 10 % of ten pieces rebuilds the largest one lost, whatever
// the sizes; 20 % survives a lost and a damaged piece.
TEST_F(RecoveryCliTest, RecoveryCoversWholePiecesTheLargestIncluded) {
  const struct {
    const char* name;
    std::vector<std::string> split;
    int damagedToo;  // a second piece damaged, or -1
    const char* canLose;
  } cases[] = {
      {"equal", {"-s", "8", "-u", "K", "--recovery", "10"}, -1, "1"},
      {"random sizes", {"-s", "6-10", "-u", "K", "--recovery", "10"}, -1, nullptr},
      {"lost and damaged", {"-s", "8", "-u", "K", "--recovery", "20"}, 0, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(tmp.path())) fs::remove_all(e.path());
    WriteFile(src, source);
    std::vector<std::string> args = {"split", src, "-o", index, "-y"};
    args.insert(args.end(), c.split.begin(), c.split.end());
    const CliResult split = RunCli(args);
    ASSERT_EQ(split.status, 0) << split.err;
    if (c.canLose) {
      EXPECT_NE(split.out.find(std::string("最多可以遺失") + c.canLose + "個"), std::string::npos) << split.out;
    }
    // The largest piece goes.
    std::string largest;
    for (const auto& e : fs::directory_iterator(tmp.path())) {
      const std::string name = e.path().filename();
      if (name.size() > 4 && name.substr(name.size() - 4) == ".pdf" &&
          (largest.empty() || fs::file_size(e.path()) > fs::file_size(largest)))
        largest = e.path();
    }
    const std::vector<uint8_t> lost = ReadFile(largest);
    fs::remove(largest);
    std::string other;
    std::vector<uint8_t> whole;
    if (c.damagedToo >= 0) {
      other = Piece(largest == Piece(0) ? 1 : 0);
      whole = ReadFile(other);
      std::vector<uint8_t> damaged = whole;
      damaged[5] ^= 1;
      WriteFile(other, damaged);
    }
    const CliResult check = RunCli({"check", index});
    EXPECT_NE(check.out.find("：在範圍內"), std::string::npos) << check.out;
    const CliResult repair = RunCli({"repair", index});
    ASSERT_EQ(repair.status, 0) << repair.out << repair.err;
    EXPECT_EQ(ReadFile(largest), lost);
    if (!other.empty()) {
      EXPECT_EQ(ReadFile(other), whole);
    }
  }
}

TEST_F(RecoveryCliTest, TooLittleRecoveryDataIsSaid) {
  ASSERT_EQ(Split({"--recovery", "5"}).status, 0);
  for (int i : {2, 3, 4}) fs::remove(Piece(i));
  const CliResult check = RunCli({"check", index});
  EXPECT_EQ(check.status, 1);
  const std::string tail = Tail(check.out);
  EXPECT_NE(tail.find("\n修復資料不夠，無法修復（還缺"), std::string::npos) << tail;
  // Without its main recovery file the set has none: par2 is not asked, nothing is said.
  fs::remove(tmp / "movie.par2");
  const CliResult without = RunCli({"check", index});
  EXPECT_EQ(without.out.find("修復資料"), std::string::npos) << without.out;
  EXPECT_EQ(without.err, "");
}

// A piece changed so that its CRC-16 still matches: the check marks it, the join refuses it and
// keeps the old file, the check's delete of bad pieces takes it, resplit --bad makes it again and
// repair rebuilds it; without the list the CRC alone passes it.
TEST_F(RecoveryCliTest, ADamageTheCrcMissesIsCaughtByEveryJob) {
  ASSERT_EQ(Split({"--recovery", "10"}).status, 0);
  const std::vector<uint8_t> whole = ReadFile(Piece(7));
  fs::rename(src, src + ".orig");
  WriteFile(src, "an older file of that name");
  CollideCrc(Piece(7));

  const std::string onlyBad =
      "▲：movie007.pdf\n====================\n○：正常      19\n△：問題     0\n▲：CRC        1\n×：其他 "
      "    0\n";
  CliResult check = RunCli({"check", index, "--only-bad"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out.substr(0, onlyBad.size()), onlyBad);

  const CliResult join = RunCli({"join", index, "-y"});
  EXPECT_EQ(join.status, 1);
  EXPECT_EQ(ReadTextFile(src), "an older file of that name");

  const CliResult repair = RunCli({"repair", index});
  EXPECT_EQ(repair.status, 0) << repair.err;
  EXPECT_EQ(ReadFile(Piece(7)), whole);

  CollideCrc(Piece(7));
  check = RunCli({"check", index, "--only-bad", "--delete-bad", "-y"});
  EXPECT_EQ(check.status, 1);
  EXPECT_FALSE(fs::exists(Piece(7)));
  CollideCrc(Piece(8));
  fs::rename(src + ".orig", src);
  const CliResult resplit = RunCli({"resplit", index, src, "--bad"});
  EXPECT_EQ(resplit.status, 0) << resplit.err;
  EXPECT_EQ(ReadFile(Piece(7)), whole);
  EXPECT_EQ(RunCli({"check", index}).status, 0) << "piece 8 was made again too";

  // Every piece as listed, but the restored file is not the one the list names: no file takes its name.
  const std::string list = ReadTextFile(tmp / "movie.sha256");
  std::string otherRestored = list;
  char& digit = otherRestored[otherRestored.find("# restored block: ") + 18];
  digit = digit == '0' ? '1' : '0';
  WriteFile(tmp / "movie.sha256", otherRestored);
  fs::rename(src, src + ".orig");
  WriteFile(src, "an older file of that name");
  const CliResult refused = RunCli({"join", index, "-y"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("復原的檔案和SHA-256清單不符"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadTextFile(src), "an older file of that name");
  EXPECT_EQ(test::PathsNamedWithPrefix(tmp.path(), ".plova-"), std::vector<std::string>());
  WriteFile(tmp / "movie.sha256", list);

  CollideCrc(Piece(7));
  fs::remove(tmp / "movie.sha256");
  EXPECT_EQ(RunCli({"check", index, "--only-bad"}).status, 0) << "the CRC alone finds nothing wrong";
}

// The restored file is checked against the list's blocks, of whatever size the list gives: good
// blocks pass (and so does the check by hand), a wrong block fails the join and keeps the old
// file, and so does a piece changed so that its CRC-16 still matches when no piece line is there
// to catch it; blocks that do not fit the file's size are told and not used; the whole file's
// line of an earlier list is still checked.
TEST_F(RecoveryCliTest, TheRestoredFileIsCheckedByItsBlocks) {
  ASSERT_EQ(Split({}).status, 0);
  const std::string list = ReadTextFile(tmp / "movie.sha256");
  const std::string head = list.substr(0, list.find("# restored file: "));
  const std::string pieceLines = list.substr(list.find('\n', list.find("# restored block: ")) + 1);
  auto hexOf = [](const uint8_t* data, size_t len) {
    Sha256Stream s;
    s.Update(data, len);
    return Sha256Hex(s.Final());
  };
  // 80 KiB in blocks of 64 KiB: two, the second of 16 KiB.
  const std::string first = hexOf(source.data(), 65536);
  const std::string second = hexOf(source.data() + 65536, source.size() - 65536);
  const std::string blocks = "# restored file: movie.bin\n# restored block size: 65536\n";
  std::string wrongSecond = second;
  wrongSecond[10] = wrongSecond[10] == '0' ? '1' : '0';
  const std::string whole = hexOf(source.data(), source.size());
  const std::string old = "an older file of that name";
  const struct {
    const char* what;
    std::string restored;
    bool pieceLines, collide;
    int status;
    const char* told;  // a part of what the join prints: its report, or its failure
  } cases[] = {
      {"good blocks", blocks + "# restored block: " + first + "\n# restored block: " + second + "\n", true, false, 0, ""},
      {"a wrong block", blocks + "# restored block: " + first + "\n# restored block: " + wrongSecond + "\n", true, false,
       1, "復原的檔案和SHA-256清單不符"},
      {"a CRC collision only the blocks see", blocks + "# restored block: " + first + "\n# restored block: " + second + "\n",
       false, true, 1, "復原的檔案和SHA-256清單不符"},
      {"too few blocks", blocks + "# restored block: " + first + "\n", true, false, 0,
       "復原檔案的區塊和大小不符"},
      {"an earlier list's line", "# restored: " + whole + "  movie.bin\n", true, false, 0, ""},
      {"an earlier list's wrong line", "# restored: " + second + "  movie.bin\n", true, false, 1,
       "復原的檔案和SHA-256清單不符"},
  };
  const std::vector<uint8_t> piece7 = ReadFile(Piece(7));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(tmp / "movie.sha256", head + c.restored + (c.pieceLines ? pieceLines : ""));
    WriteFile(src, old);
    if (c.collide) CollideCrc(Piece(7));
    const CliResult join = RunCli({"join", index, "-y"});
    WriteFile(Piece(7), piece7);
    EXPECT_EQ(join.status, c.status) << join.err;
    EXPECT_NE((join.out + join.err).find(c.told), std::string::npos) << join.out << join.err;
    if (c.status == 0) {
      EXPECT_EQ(ReadFile(src), source);
    } else {
      EXPECT_EQ(ReadTextFile(src), old);
    }
    EXPECT_EQ(test::PathsNamedWithPrefix(tmp.path(), ".plova-"), std::vector<std::string>());
  }
  WriteFile(src, source);
  WriteFile(tmp / "movie.sha256", head + cases[0].restored + pieceLines);
  EXPECT_EQ(CheckRestored(tmp.path(), "movie.sha256"), 0);
  WriteFile(tmp / "movie.sha256", head + cases[1].restored + pieceLines);
  EXPECT_NE(CheckRestored(tmp.path(), "movie.sha256"), 0);
}

// A list that does not fit the set: one of another index is not used, and one with hostile lines
// is used for the lines that name pieces, whatever the others name; both are told by the check's
// report, as its last line, and nowhere else.
TEST_F(RecoveryCliTest, AStaleOrHostileListIsToldAndLeadsNowhere) {
  ASSERT_EQ(Split({}).status, 0);
  const std::string list = ReadTextFile(tmp / "movie.sha256");
  CollideCrc(Piece(3));

  std::string stale = list;
  char& digit = stale[stale.find("# index: ") + 9];
  digit = digit == '0' ? '1' : '0';
  WriteFile(tmp / "movie.sha256", stale);
  CliResult check = RunCli({"check", index, "--only-bad"});
  EXPECT_EQ(check.status, 0) << "the CRC alone passes the piece";
  EXPECT_EQ(check.err, "");
  EXPECT_TRUE(check.out.ends_with("\n沒有使用SHA-256清單：" + (tmp / "movie.sha256") + "：這個清單屬於別的KPX檔案\n"))
      << check.out;
  check = RunCli({"check", index, "--only-bad", "--json"});
  EXPECT_NE(check.out.find("\"sha256ListProblem\": \"" + (tmp / "movie.sha256") + "：這個清單屬於別的KPX檔案\""),
            std::string::npos)
      << check.out;

  // Lines of other names point at a file outside the folder, through a link and by path.
  fs::create_directories(tmp / "out");
  WriteFile(tmp / "out/secret", "never read");
  fs::create_symlink(tmp / "out/secret", tmp / "link");
  const std::string hex(64, '0');
  WriteFile(tmp / "movie.sha256", list + hex + "  ../out/secret\n" + hex + "  link\n" + hex + "  " +
                                      (tmp / "out/secret") + "\n" + "junk\n" + hex + "  movie000.pdf\n");
  check = RunCli({"check", index, "--only-bad"});
  EXPECT_EQ(check.status, 1);
  // Piece 3 by its listed digest; piece 0, named twice, by its CRC alone.
  EXPECT_EQ(check.out.substr(0, check.out.find('\n')), "▲：movie003.pdf");
  const std::string last = check.out.substr(check.out.rfind('\n', check.out.size() - 2) + 1);
  EXPECT_TRUE(last.starts_with("沒有使用SHA-256清單：" + (tmp / "movie.sha256") + "第26行: ")) << check.out;
  EXPECT_TRUE(last.ends_with("(略過了4行)；清單裡有1行的名稱不是這組的分割檔案\n")) << check.out;
  EXPECT_EQ(check.err, "");
}

TEST_F(RecoveryCliTest, WithoutParTheSplitWarnsAndTheCheckSaysWhy) {
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", "", 1);
  const CliResult split = Split({"--recovery", "10"});
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(split.status, 1);
  EXPECT_EQ(
      split.err,
      "分割結束: "
      "分割正常完成\nSHA-256清單：movie.sha256\n修復資料無法製作：找不到par2程式，請安裝「par2」套件\n");
  EXPECT_TRUE(fs::exists(Piece(19)));

  ASSERT_EQ(Split({"--recovery", "10"}).status, 0);
  fs::remove(Piece(1));
  setenv("PATH", "", 1);
  const CliResult check = RunCli({"check", index});
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, "plova-cli: 修復資料無法使用：找不到par2程式，請安裝「par2」套件\n");
}

TEST_F(RecoveryCliTest, UsageErrors) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--recovery", "0"}, "--recovery 只接受 1 到 100 的百分比"},
      {{"--recovery", "101"}, "--recovery 只接受 1 到 100 的百分比"},
      {{"--recovery", "ten"}, "--recovery 只接受 1 到 100 的百分比"},
      {{"--recovery", "10", "--index-only"}, "--recovery 需要分割檔案：不能與 --index-only 一起使用"},
  };
  for (const auto& c : cases) {
    const CliResult r = Split(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.err, "plova-cli: " + c.message + "（請參考 'plova-cli split --help'）\n");
    EXPECT_FALSE(fs::exists(index));
  }
}

}  // namespace
}  // namespace plova
