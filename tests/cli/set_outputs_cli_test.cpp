// The outputs a check leads to, a saved report and an address list, aimed at the set's own files:
// refused, and the files stay as they were. A check that never ran saves no report.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CliRun.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::ReadFile;
using test::ReadTextFile;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

// Splits a small source into a fresh folder for each test and records the bytes of the files found
// there, then aims the outputs of check and urls at those files. A refusal has to show in the exit
// status and the exact error text, and rereading the recorded paths shows that the bytes stayed.
// Outputs placed outside the set folder serve as the counterpart: one is written, one must survive
// a failed check.
class SetOutputsCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "set");
    WriteFile(tmp / "set/src.bin", test::PatternBytes(12 * 1024, 3));
    // 12 KiB at 4 KiB a piece gives three pieces, src000 to src002; count:2 spreads them over
    // subfolders, so the snapshot below has to walk recursively.
    const CliResult r = RunCli({"split", tmp / "set/src.bin", "-s", "4", "-u", "K", "--subdirs", "count:2"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(tmp / "set/src.KPX"));
    for (const auto& e : fs::recursive_directory_iterator(tmp / "set")) {
      if (e.is_regular_file()) before[e.path()] = ReadFile(e.path());
    }
  }
  // Compares only the paths SetUp recorded, source and index included; files added later are not
  // looked at.
  void ExpectSetUnchanged() {
    for (const auto& [path, bytes] : before) EXPECT_EQ(ReadFile(path), bytes) << path;
  }

  TempDir tmp;
  std::map<std::string, std::vector<uint8_t>> before;
};

TEST_F(SetOutputsCliTest, AReportNeverReplacesAFileOfTheSet) {
  std::string inSubfolder;
  for (const auto& [path, bytes] : before) {
    // Found by its parent folder, so the test does not depend on how the split names subfolders;
    // with several matches the last in path order is kept.
    if (fs::path(path).parent_path() != fs::path(tmp / "set")) inSubfolder = path;
  }
  ASSERT_FALSE(inSubfolder.empty());
  const std::string index = tmp / "set/src.KPX";
  const struct {
    const char* what;
    std::string report;
  } cases[] = {
      {"a piece", tmp / "set/src000.pdf"},
      {"the index", index},
      {"the source", tmp / "set/src.bin"},
      {"a piece in a subfolder", inSubfolder},
      {"a piece by another spelling", tmp / "set/../set/src000.pdf"},
  };
  for (const auto& c : cases) {
    // -y is given, yet the refusal must still come.
    const CliResult r = RunCli({"check", index, "--depth", "1", "--save-report", c.report, "-y"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, "檔案輸出錯誤: " + c.report + "與原始檔案或分割檔案相同，無法寫入\n") << c.what;
  }
  ExpectSetUnchanged();
  // The same check with a path outside the set succeeds, so the refusals above come from the
  // chosen path.
  const CliResult saved = RunCli({"check", index, "--depth", "1", "--save-report", tmp / "check.log"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_NE(ReadTextFile(tmp / "check.log").find("○：src000.pdf"), std::string::npos);
}

TEST_F(SetOutputsCliTest, AFailedCheckLeavesAnOlderReport) {
  WriteFile(tmp / "old.log", std::string("○：a.001\r\n"));
  const CliResult r = RunCli({"check", tmp / "nosuch.KPX", "--save-report", tmp / "old.log"});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(ReadTextFile(tmp / "old.log"), "○：a.001\r\n");
}

// The report names the pieces but not its index: an index is known by its signature.
TEST_F(SetOutputsCliTest, AnAddressListNeverReplacesAPieceTheReportNamesOrAnIndex) {
  WriteFile(tmp / "x.LOG", std::string("×：src000.pdf\r\n○：src002.pdf\r\n====\r\n"));
  WriteFile(tmp / "all.txt", std::string("http://h/src000.pdf\n"));
  // The last two outputs are the command's own inputs.
  for (const std::string& output : {tmp / "set/src002.pdf", tmp / "set/src.KPX", tmp / "x.LOG", tmp / "all.txt"}) {
    const CliResult r = RunCli({"urls", tmp / "x.LOG", tmp / "all.txt", output});
    EXPECT_EQ(r.status, 1) << output;
    EXPECT_EQ(r.err, "URL抽出錯誤: " + output + "與原始檔案或分割檔案相同，無法寫入\n");
  }
  ExpectSetUnchanged();
  // all.txt lies outside the set folder, so the snapshot does not cover it.
  EXPECT_EQ(ReadTextFile(tmp / "all.txt"), "http://h/src000.pdf\n");
}

}  // namespace
}  // namespace plova
