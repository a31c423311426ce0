// What plova-cli split --recovery and --sha256-list leave for the receiver, as the receiver meets
// it: check says whether a damaged set can be repaired, repair restores it, join works, and the
// list is one sha256sum reads; a damage the CRC-16 lets through is caught by the list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CliRun.h"
#include "format/Crc16.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::PatternBytes;
using test::ReadFile;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

// What sha256sum says of a list, run in its folder.
int Sha256sum(const std::string& folder, const std::string& options) {
  return std::system(("cd '" + folder + "' && sha256sum --quiet -c " + options + " movie.sha256").c_str());
}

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
  const CliResult split = Split({"--recovery", "10", "--sha256-list"});
  ASSERT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(split.out, "分割結束: 分割正常完成\nSHA-256清單：movie.sha256\n修復資料：movie.par2 (10%)\n");
  EXPECT_EQ(Sha256sum(tmp.path(), ""), 0) << "the pieces and the source, as split";
  fs::remove(src);
  EXPECT_EQ(Sha256sum(tmp.path(), "--ignore-missing"), 0) << "the source's line waits for the join";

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
            "可以用修復資料修復\n");

  const CliResult repair = RunCli({"repair", index});
  ASSERT_EQ(repair.status, 0) << repair.err;
  EXPECT_EQ(ReadFile(Piece(5)), lost);
  EXPECT_EQ(ReadFile(Piece(12)), whole);

  const CliResult join = RunCli({"join", index});
  EXPECT_EQ(join.status, 0) << join.err;
  EXPECT_EQ(ReadFile(src), source);
  fs::remove(Piece(12) + ".1");  // par2's copy of the damaged piece
  EXPECT_EQ(Sha256sum(tmp.path(), "--strict"), 0) << "every line, the restored file's too";
}

// With the index embedded into the last piece and its file gone, the receiver names that piece:
// the extras, named after the index, are found all the same.
TEST_F(RecoveryCliTest, TheLastPieceWithTheIndexLeadsToTheExtras) {
  ASSERT_EQ(Split({"--embed", "--recovery", "10", "--sha256-list"}).status, 0);
  ASSERT_FALSE(fs::exists(index));
  const std::vector<uint8_t> lost = ReadFile(Piece(4));
  fs::remove(Piece(4));
  const CliResult check = RunCli({"check", Piece(19)});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out.substr(check.out.rfind("×：其他")), "×：其他     1\n可以用修復資料修復\n");

  const CliResult repair = RunCli({"repair", Piece(19)});
  ASSERT_EQ(repair.status, 0) << repair.err;
  EXPECT_EQ(ReadFile(Piece(4)), lost);
  fs::remove(src);
  EXPECT_EQ(RunCli({"join", Piece(19)}).status, 0);
  EXPECT_EQ(ReadFile(src), source);
  EXPECT_EQ(Sha256sum(tmp.path(), "--strict"), 0);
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

// A piece changed so that its CRC-16 still matches: the list catches it with the CRC's mark.
TEST_F(RecoveryCliTest, ADamageTheCrcMissesIsCaughtByTheList) {
  ASSERT_EQ(Split({"--sha256-list"}).status, 0);
  std::vector<uint8_t> bytes = ReadFile(Piece(7));
  const uint16_t crc = Crc16(bytes.data(), bytes.size());
  bytes[100] ^= 0x5A;
  // The last two bytes are chosen to bring the CRC back to what the index holds.
  const size_t n = bytes.size();
  const uint16_t prefix = Crc16Update(Crc16Init, bytes.data(), n - 2);
  bool matched = false;
  for (unsigned v = 0; v < 65536 && !matched; ++v) {
    const uint8_t tail[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    if (Crc16Update(prefix, tail, 2) == crc) {
      bytes[n - 2] = tail[0];
      bytes[n - 1] = tail[1];
      matched = true;
    }
  }
  ASSERT_TRUE(matched);
  WriteFile(Piece(7), bytes);

  const CliResult check = RunCli({"check", index, "--only-bad"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out,
            "▲：movie007.pdf\n====================\n○：正常      19\n△：問題     0\n▲：CRC        1\n×：其他 "
            "    0\n");

  fs::remove(tmp / "movie.sha256");
  EXPECT_EQ(RunCli({"check", index, "--only-bad"}).status, 0) << "the CRC alone finds nothing wrong";
}

TEST_F(RecoveryCliTest, WithoutParTheSplitWarnsAndTheCheckSaysWhy) {
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", "", 1);
  const CliResult split = Split({"--recovery", "10", "--sha256-list"});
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
      {{"--sha256-list", "--index-only"},
       "--recovery 與 --sha256-list 需要分割檔案：不能與 --index-only 一起使用"},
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
