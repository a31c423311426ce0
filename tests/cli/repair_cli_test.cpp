// plova-cli repair as a user meets it: a set split by plova-cli, recovery files made for its
// pieces, pieces lost and damaged, the repair, and the join afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CliRun.h"
#include "format/KpxReader.h"
#include "split/RecoveryFiles.h"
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

class RepairCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("command -v par2 >/dev/null"), 0) << "par2 is not installed";
  }

  // Splits an 80 KiB source into 20 pieces of 4 KiB with plova-cli (extra options added), then
  // makes recovery files of percent for the pieces, wherever the split put them.
  void SplitWithRecovery(const std::vector<std::string>& extra, int percent = 10) {
    WriteFile(src, source);
    std::vector<std::string> args = {"split", src, "-s", "4", "-u", "K", "-o", index};
    args.insert(args.end(), extra.begin(), extra.end());
    const CliResult r = RunCli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    fs::remove(src);
    for (const auto& e : fs::recursive_directory_iterator(tmp.path())) {
      if (e.is_regular_file() && e.path().extension() == ".pdf") {
        piece[e.path().filename()] = fs::relative(e.path(), tmp.path());
      }
    }
    ASSERT_EQ(piece.size(), 20u);
    std::vector<std::string> names;
    for (const auto& [name, rel] : piece) names.push_back(rel);
    const Par2Result made = CreateRecoveryFiles(index, names, percent);
    ASSERT_TRUE(made.ok()) << DescribePar2Result(made);
  }
  std::string Path(const std::string& name) { return tmp / piece.at(name); }
  void Damage(const std::string& name) {
    std::vector<uint8_t> bytes = ReadFile(Path(name));
    bytes[50] ^= 0xFF;
    WriteFile(Path(name), bytes);
  }
  static std::string Name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "movie%03d.pdf", i);
    return name;
  }
  // The check's report of the 20 pieces, all good.
  static std::string Clean() {
    return Lines("○：", 0, 19) +
           "====================\n○：正常      20\n△：問題     0\n▲：CRC        0\n×：其他     0\n";
  }
  // The report's lines of pieces from..to, all with mark.
  static std::string Lines(const std::string& mark, int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += mark + Name(i) + "\n";
    return text;
  }

  TempDir tmp;
  const std::string src = tmp / "movie.bin";
  const std::string index = tmp / "movie.KPX";
  const std::vector<uint8_t> source = PatternBytes(80 * 1024, 21);
  std::map<std::string, std::string> piece;  // file name -> path relative to the index's folder
};

TEST_F(RepairCliTest, RepairRestoresLostAndDamagedPiecesThenTheJoinWorks) {
  SplitWithRecovery({});
  const std::vector<uint8_t> lost = ReadFile(Path("movie005.pdf"));
  fs::remove(Path("movie005.pdf"));
  Damage("movie010.pdf");
  EXPECT_EQ(RunCli({"check", index}).status, 1);

  const CliResult r = RunCli({"repair", index});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("已修復：movie005.pdf\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("已修復：movie010.pdf\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("保留的損壞檔案：" + Path("movie010.pdf") + ".1\n"), std::string::npos) << r.out;
  const std::string report = Clean() + "修復：所有的分割檔案都正常\n";
  ASSERT_GE(r.out.size(), report.size());
  EXPECT_EQ(r.out.substr(r.out.size() - report.size()), report);
  EXPECT_EQ(ReadFile(Path("movie005.pdf")), lost);

  const CliResult join = RunCli({"join", index});
  EXPECT_EQ(join.status, 0) << join.err;
  EXPECT_EQ(ReadFile(src), source);

  // Run again on a whole set: nothing to do, every piece still checked.
  const CliResult again = RunCli({"repair", index});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, Clean() + "修復：沒有遺失或損壞的分割檔案\n");
}

// The check after the repair is the check's own: a piece par2 and the CRC take for good but the
// set's SHA-256 list does not is not good.
TEST_F(RepairCliTest, TheCheckAfterTheRepairReadsTheChecksumList) {
  SplitWithRecovery({});
  std::string list = test::ReadTextFile(tmp / "movie.sha256");
  const size_t line = list.find("  movie003.pdf");
  ASSERT_NE(line, std::string::npos) << list;
  list[line - 1] = list[line - 1] == '0' ? '1' : '0';
  WriteFile(tmp / "movie.sha256", list);

  const CliResult r = RunCli({"repair", index});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("▲：movie003.pdf\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "修復錯誤: 修復後 20 個分割檔案中有 1 個不正常\n");
}

// par2 puts a piece back in its subfolder. It may touch pieces only where the job looks for them,
// so without being told to look below the index the repair is refused and changes nothing.
TEST_F(RepairCliTest, PiecesInSubfoldersAreFoundWithDepth) {
  SplitWithRecovery({"--subdirs", "count:5"});
  ASSERT_NE(piece.at("movie012.pdf").find('/'), std::string::npos);
  const std::vector<uint8_t> lost = ReadFile(Path("movie012.pdf"));
  fs::remove(Path("movie012.pdf"));

  const CliResult besideIndex = RunCli({"repair", index});
  EXPECT_EQ(besideIndex.status, 1);
  EXPECT_EQ(besideIndex.err,
            "修復錯誤: 修復失敗：修復資料不屬於這個KPX檔案：「0/movie000.pdf」不在搜尋分割檔案的範圍裡\n");
  EXPECT_FALSE(fs::exists(Path("movie012.pdf")));

  const CliResult below = RunCli({"repair", index, "--depth", "1"});
  EXPECT_EQ(below.status, 0) << below.err;
  EXPECT_EQ(below.out,
            "已修復：" + piece.at("movie012.pdf") + "\n" + Clean() + "修復：所有的分割檔案都正常\n");
  EXPECT_EQ(ReadFile(Path("movie012.pdf")), lost);
}

// The split embedded its index into the last piece and removed the index file; the recovery
// files, named after it, still lead to the set, and a last piece damaged outside the index is
// repaired. Damage inside the embedded index leaves nothing that says which files par2 may
// write: the repair is refused and nothing changes.
TEST_F(RepairCliTest, AnIndexEmbeddedInADamagedLastPiece) {
  SplitWithRecovery({"--embed"}, 15);
  ASSERT_FALSE(fs::exists(index));
  const std::string last = Path("movie019.pdf");
  const std::vector<uint8_t> whole = ReadFile(last);
  std::vector<uint8_t> bytes = whole;
  bytes[10] ^= 0x55;  // in the piece's data
  WriteFile(last, bytes);
  EXPECT_EQ(RunCli({"check", last}).status, 1);

  const CliResult r = RunCli({"repair", index});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("已修復：movie019.pdf\n"), std::string::npos) << r.out;
  const CliResult join = RunCli({"join", last});
  EXPECT_EQ(join.status, 0) << join.err;
  EXPECT_EQ(ReadFile(src), source);

  fs::remove(last + ".1");
  bytes = whole;
  bytes[bytes.size() - 10] ^= 0x55;  // inside the embedded index
  WriteFile(last, bytes);
  const CliResult refused = RunCli({"repair", index});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.rfind("修復錯誤: 修復失敗：修復資料不屬於這個KPX檔案：", 0), 0u)
      << refused.err;
  EXPECT_EQ(ReadFile(last), bytes);
  EXPECT_FALSE(fs::exists(last + ".1"));
}

// Recovery files brought with the set that also cover a file beside it: par2 would put that file
// back as they describe it. The repair refuses before par2 runs, and nothing changes.
TEST_F(RepairCliTest, RecoveryFilesCoveringAFileThatIsNoPieceAreRefused) {
  SplitWithRecovery({});
  WriteFile(tmp / "notes.txt", "the recovery files' version");
  std::vector<std::string> names = {"notes.txt"};
  for (const auto& [name, rel] : piece) names.push_back(rel);
  ASSERT_TRUE(CreateRecoveryFiles(index, names, 10).ok());
  WriteFile(tmp / "notes.txt", "mine now!");
  fs::remove(Path("movie003.pdf"));

  const CliResult repair = RunCli({"repair", index});
  EXPECT_EQ(repair.status, 1);
  EXPECT_EQ(repair.err,
            "修復錯誤: 修復失敗：修復資料不屬於這個KPX檔案：「notes.txt」不是分割檔案\n");
  const CliResult check = RunCli({"check", index});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, "plova-cli: 修復資料無法使用：修復資料不屬於這個KPX檔案：「notes.txt」不是分割檔案\n");
  EXPECT_EQ(test::ReadTextFile(tmp / "notes.txt"), "mine now!");
  EXPECT_FALSE(fs::exists(tmp / "notes.txt.1"));
  EXPECT_FALSE(fs::exists(Path("movie003.pdf")));
}

// A new source split over an older set of the same names: the older set's list and recovery
// files would mark every new piece bad, and a repair would turn new pieces back into old ones.
// The split removes them whether or not it makes its own, and leaves other files alone.
TEST_F(RepairCliTest, ASplitOverAnOlderSetTakesAwayItsExtras) {
  WriteFile(src, source);
  ASSERT_EQ(
      RunCli({"split", src, "-s", "4", "-u", "K", "-o", index, "--recovery", "10"}).status,
      0);
  ASSERT_TRUE(fs::exists(tmp / "movie.par2"));
  ASSERT_TRUE(fs::exists(tmp / "movie.sha256"));
  WriteFile(tmp / "movie.notes.txt", "mine");
  const std::vector<uint8_t> newer = PatternBytes(80 * 1024, 22);
  WriteFile(src, newer);
  CliResult r = RunCli({"split", src, "-s", "4", "-u", "K", "-o", index, "-y", "--no-sha256-list"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const auto& e : fs::directory_iterator(tmp.path())) {
    const std::string name = e.path().filename();
    EXPECT_TRUE(name.find(".par2") == std::string::npos && name.find(".sha256") == std::string::npos) << name;
  }
  EXPECT_EQ(test::ReadTextFile(tmp / "movie.notes.txt"), "mine");
  r = RunCli({"check", index});
  EXPECT_EQ(r.status, 0) << r.out << r.err;

  // Made anew: the recovery files and list are the new set's.
  WriteFile(src, source);
  ASSERT_EQ(RunCli({"split", src, "-s", "4", "-u", "K", "-o", index, "-y", "--recovery", "10"}).status, 0);
  WriteFile(src, newer);
  ASSERT_EQ(
      RunCli({"split", src, "-s", "4", "-u", "K", "-o", index, "-y", "--recovery", "10"})
          .status,
      0);
  r = RunCli({"check", index});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  r = RunCli({"repair", index});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("修復：沒有遺失或損壞的分割檔案"), std::string::npos) << r.out;
  fs::remove(src);
  ASSERT_EQ(RunCli({"join", index}).status, 0);
  EXPECT_EQ(ReadFile(src), newer);
}

// An older set's recovery files copied back beside a newer set of the same names and sizes, one
// piece's content changed: par2 would take that good piece for damaged and put the older one in
// its place. The piece is good by the index, so the repair refuses before par2 runs.
TEST_F(RepairCliTest, AnOlderSetsRecoveryFilesCopiedBackAreRefused) {
  WriteFile(src, source);
  ASSERT_EQ(RunCli({"split", src, "-s", "4", "-u", "K", "-o", index, "--recovery", "50"}).status, 0);
  const fs::path aside = tmp / "aside";
  fs::create_directory(aside);
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(tmp.path())) {
    if (e.path().extension() == ".par2") kept.push_back(e.path().filename());
  }
  ASSERT_FALSE(kept.empty());
  for (const std::string& name : kept) fs::copy_file(tmp / name, aside / name);
  std::vector<uint8_t> newer = source;
  newer[4 * 1024 + 50] ^= 0xFF;
  WriteFile(src, newer);
  ASSERT_EQ(RunCli({"split", src, "-s", "4", "-u", "K", "-o", index, "-y", "--recovery", "50"}).status, 0);
  for (const std::string& name : kept) {
    fs::copy_file(aside / name, tmp / name, fs::copy_options::overwrite_existing);
  }
  const std::vector<uint8_t> before = ReadFile(tmp / Name(1));

  const CliResult repair = RunCli({"repair", "-y", index});
  EXPECT_EQ(repair.status, 1);
  EXPECT_EQ(repair.err, "修復錯誤: 修復失敗：修復資料不屬於這個KPX檔案：「" + Name(1) +
                            "」完好，但修復資料記載的是別的內容\n");
  EXPECT_EQ(ReadFile(tmp / Name(1)), before);
  EXPECT_FALSE(fs::exists(tmp / (Name(1) + ".1")));
}

TEST_F(RepairCliTest, Refusals) {
  EXPECT_EQ(RunCli({"repair", index}).err,
            "修復錯誤: 修復失敗：沒有修復資料：找不到" + tmp / "movie.par2" + "\n");

  SplitWithRecovery({});
  for (int i : {1, 2, 3, 4}) fs::remove(Path(Name(i)));
  CliResult r = RunCli({"repair", index});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("修復錯誤: 修復資料不夠，無法修復", 0), 0u) << r.err;
  EXPECT_EQ(r.out, "");

  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", "", 1);
  r = RunCli({"repair", index});
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "修復錯誤: 修復失敗：找不到par2程式，請安裝「par2」套件\n");

  // par2 moved a damaged piece aside, then failed: the user still learns where the copy is.
  TempDir bin;
  WriteFile(bin / "par2", "#!/bin/sh\n/bin/cp movie010.pdf movie010.pdf.1\nexit 3\n");
  chmod((bin / "par2").c_str(), 0755);
  setenv("PATH", bin.path().c_str(), 1);
  r = RunCli({"repair", index});
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("修復錯誤: 修復失敗：par2程式執行失敗：par2程式的結束狀態是3", 0), 0u) << r.err;
  EXPECT_TRUE(r.err.ends_with("\n損壞的檔案保留為：" + Path("movie010.pdf") + ".1\n")) << r.err;

  r = RunCli({"repair", index, "--depth", "3"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "plova-cli: --depth 只接受 0、1、2 或 all（請參考 'plova-cli repair --help'）\n");
}

}  // namespace
}  // namespace plova
