// plova-cli split as a user meets it: exit status, exact output, and the files it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliRun.h"
#include "format/Crc16.h"
#include "format/KpxReader.h"
#include "format/Password.h"
#include "plugin/KpgFile.h"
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

// Runs plova-cli split against a fresh 600 KByte source in a temporary folder for each test, then
// checks the exit status, the exact text on stdout and stderr, and the files left behind. Split
// puts the command and the source in front of a test's options; RunCli is called directly where
// the source itself is under test. What was written is read back through ReadKpxIndex, so most
// checks compare the recorded index with the files on disk and with the source bytes kept in
// memory. Tests that split more than once give the later runs their own index name with -o, which
// keeps the sets apart in the one folder.
class SplitCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = PatternBytes(600 * 1024, 3);
    WriteFile(src, source_);
  }

  // Takes args by value because the two leading words are inserted into it; the options therefore
  // always follow the source on the command line.
  CliResult Split(std::vector<std::string> args) {
    args.insert(args.begin(), {"split", src});
    return RunCli(args);
  }

  // The recorded data sizes in index order, so a test can compare the whole division at once,
  // including the number of pieces.
  std::vector<int32_t> Sizes(const std::string& index) const {
    std::vector<int32_t> sizes;
    for (const PieceRecord& p : ReadKpxIndex(index).pieces) sizes.push_back(p.dataSize);
    return sizes;
  }

  // Must stay declared before src, whose initializer builds a path from it; members are
  // initialized in declaration order.
  TempDir tmp;
  std::string src = tmp / "movie.bin";
  std::vector<uint8_t> source_;
};

// No options: the index beside the source, 250 KByte pieces named after the index, ".pdf".
TEST_F(SplitCliTest, DefaultsAreTheWindowsFirstStart) {
  const CliResult r = Split({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "分割結束: 分割正常完成\nSHA-256清單：movie.sha256\n");
  EXPECT_EQ(r.err, "");
  // The second set is named after bare.KPX, so the checks on movie.KPX below still see the first
  // run's result.
  EXPECT_EQ(Split({"--no-sha256-list", "-y", "-o", tmp / "bare.KPX"}).out, "分割結束: 分割正常完成\n");
  EXPECT_FALSE(fs::exists(tmp / "bare.sha256"));
  const KpxIndex index = ReadKpxIndex(tmp / "movie.KPX");
  ASSERT_TRUE(index.ok());
  // 250 KByte is 256000 bytes; two such pieces take 512000 of the 614400, which leaves 102400 for
  // the last.
  EXPECT_EQ(Sizes(tmp / "movie.KPX"), (std::vector<int32_t>{256000, 256000, 102400}));
  EXPECT_EQ(index.pieces[0].pieceName, "movie000.pdf");
  EXPECT_EQ(index.header.flags, 0);
  // The index keeps a checksum of the undivided source, so it is computed here over all the bytes
  // and not piece by piece.
  EXPECT_EQ(index.sourceCrc, Crc16(source_.data(), source_.size()));
  EXPECT_EQ(ReadFile(tmp / "movie002.pdf").size(), 102400u);
}

// One run combines many options, and each is then traced to an index field, a piece name or a
// file. The folder out does not exist beforehand, so -y is what lets the run make it.
TEST_F(SplitCliTest, OptionsMapOntoTheSplitsInputs) {
  const std::string index = tmp / "out/set.KPX";
  // The second line shows that only the first line of the file is the password: the digest check
  // below must match "s3cret" alone.
  WriteFile(tmp / "pw.txt", std::string("s3cret\nignored\n"));
  const CliResult r =
      Split({"-o",        index,   "-y",         "-n",        "3",          "--naming",        "aaa",
             "--prefix",  "x_",    "--ext",      "*.dat",     "--scramble", "--password-file", tmp / "pw.txt",
             "--comment", "hello", "--crc-list", "--subdirs", "count:2",    "--subdir-format", "4",
             "--chunked"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "分割結束: 分割正常完成\nSHA-256清單：set.sha256\n");
  const KpxIndex kpx = ReadKpxIndex(index);
  ASSERT_TRUE(kpx.ok());
  EXPECT_EQ(kpx.header.scramble, 3);
  EXPECT_EQ(kpx.header.flags, 0x220);
  EXPECT_EQ(kpx.commentText, "hello");
  uint16_t key = 0;
  EXPECT_EQ(VerifyPasswordDigest("s3cret", kpx.password.digest.passwordDigest, true,
                                 kpx.password.digest.passwordCrc, key),
            PasswordMatch::Match);
  ASSERT_EQ(kpx.pieces.size(), 3u);
  // The index holds the bare name without its folder. With count:2, x_aaa and x_aab fill folder 01
  // and x_aac, the third piece, opens 02.
  EXPECT_EQ(kpx.pieces[2].pieceName, "x_aac.dat");
  EXPECT_TRUE(fs::exists(tmp / "out/01/x_aaa.dat"));
  EXPECT_TRUE(fs::exists(tmp / "out/01/x_aab.dat"));
  EXPECT_TRUE(fs::exists(tmp / "out/02/x_aac.dat"));
  EXPECT_TRUE(fs::exists(tmp / "out/set.crc"));
}

TEST_F(SplitCliTest, SizeRangeUnitsIndexOnlyAndEmbedding) {
  EXPECT_EQ(Split({"-s", "100", "-u", "B", "--index-only", "-o", tmp / "a.KPX"}).status, 0);
  // 614400 / 100 divides evenly into 6144 pieces, all recorded although no piece file is written.
  EXPECT_EQ(Sizes(tmp / "a.KPX").size(), 6144u);
  EXPECT_FALSE(fs::exists(tmp / "a000.pdf"));

  // FROM above TO is exchanged, as the window does.
  EXPECT_EQ(Split({"--size", "300-200", "-o", tmp / "b.KPX"}).status, 0);
  // After the exchange 300 KByte is the upper end of the range, and the check is strict: a piece
  // of exactly 307200 bytes would fail.
  for (int32_t size : Sizes(tmp / "b.KPX")) EXPECT_LT(size, 300 * 1024);

  // 1 MByte exceeds the 614400-byte source, so there is a single piece. The index goes inside it:
  // no c.KPX appears, and c000.pdf is larger than the source.
  const CliResult r = Split({"-s", "1", "-u", "M", "--embed", "-o", tmp / "c.KPX"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "分割結束: 分割正常完成。\n分割資料是c000.pdf 裡面有外掛埋入\nSHA-256清單：c.sha256\n");
  EXPECT_FALSE(fs::exists(tmp / "c.KPX"));
  EXPECT_GT(ReadFile(tmp / "c000.pdf").size(), source_.size());
}

// Refusals of the split end with status 1 and the report on stderr.
TEST_F(SplitCliTest, RefusedSplitsExitWithOne) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-s", "0"}, "分割錯誤: 請指定分割大小尺寸\n"},
      {{"-s", "3000", "-u", "M"}, "分割錯誤: 分割大小尺寸太大了，每個分割檔案必須小於2GByte\n"},
      {{"-n", "1001"}, "分割錯誤: 快超過可以分割的最大個數\n"},
      {{"-o", tmp / "MOVIE.BIN"}, "分割錯誤: 這個KPX檔名無法使用\n"},
      {{"--subdirs", "size:0"}, "分割錯誤: 資料夾的容量請指示一下\n"},
      {{"--password", "%00"}, "分割錯誤: 這個密碼無法使用\n"},
      // Nobody to ask: the missing folder is not made, and named.
      {{"-o", tmp / "missing/set.KPX", "--no-input"},
       "分割錯誤: 分割已經停下來了\n資料夾 " + tmp / "missing" + " 不存在（-y 會建立它）\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const CliResult r = Split(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The cases without -o would have written their index here, so its absence covers all of them
  // after the loop.
  EXPECT_FALSE(fs::exists(tmp / "movie.KPX"));
  EXPECT_FALSE(fs::exists(tmp / "missing"));
  // Calls RunCli directly, since Split would insert the source that does exist.
  EXPECT_EQ(RunCli({"split", tmp / "none.bin"}).err,
            "分割錯誤: " + tmp / "none.bin" + "無法開啟: 沒有這個檔案或資料夾\n");
}

// A wrong command line exits with 2 and one line naming the command's help.
TEST_F(SplitCliTest, UsageErrorsExitWithTwo) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"split"}, "缺少 SOURCE"},
      {{"split", "a", "b"}, "多餘的參數 'b'"},
      {{"split", "a", "-u", "T"}, "--unit 只接受 B、K、M 或 G"},
      {{"split", "a", "-s", "1-x"},
       "--size 只接受 N 或 FROM-TO：以單位指定的整數，或加上 K、M、G（KiB、MiB、GiB；KB、MB、GB）"},
      {{"split", "a", "-n", "three"}, "--count 只接受整數"},
      {{"split", "a", "-n", "3", "-s", "5"}, "--size 與 --count 不能同時指定"},
      {{"split", "a", "--naming", "abc"}, "--naming 只接受 000、aaa、random 或 0000"},
      {{"split", "a", "--subdirs", "files:3"}, "--subdirs 只接受 size:MB 或 count:N"},
      {{"split", "a", "--subdir-format", "6"}, "--subdir-format 只接受 0 到 5"},
      {{"split", "a", "--password", "x", "--password-file", "y"},
       "--password 與 --password-file 不能同時指定"},
      {{"split", "a", "--bogus"}, "不明的選項 '--bogus'"},
      {{"split", "a", "--plugin-order", "cycle"}, "--plugin-order 需要 --plugin"},
      {{"split", "a", "--plugin", "p", "--plugin-order", "next"}, "--plugin-order 只接受 random 或 cycle"},
  };
  // Each case holds the full command line, because the first one has to leave the source out. The
  // source "a" is never created, yet the status is 2 and not 1: the command line is judged before
  // the source is opened.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "plova-cli: " + c.message + "（請參考 'plova-cli split --help'）\n");
  }
}

// --plugin takes the plugin from the data folder PLOVA_DATA_DIR names and disguises every piece;
// a plugin that is not there is refused before anything is written.
TEST_F(SplitCliTest, DisguisedSplitWithAPluginOfTheDataFolder) {
  fs::create_directories(tmp / "data/PLUGINS");
  ASSERT_TRUE(WritePluginFile(tmp / "data/PLUGINS/flowers.KPG", "c",
                              {{"png", PatternBytes(300, 1)}, {"gif", PatternBytes(200, 2)}})
                  .ok());
  // Set in the test process because the plova-cli started by RunCli inherits its environment.
  setenv("PLOVA_DATA_DIR", (tmp / "data").c_str(), 1);
  CliResult r = Split({"--plugin", "flowers", "--plugin-order", "cycle", "-n", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  KpxIndex index = ReadKpxIndex(tmp / "movie.KPX");
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(index.pluginName, "flowers");
  ASSERT_EQ(index.pieces.size(), 3u);
  EXPECT_EQ(index.pieces[1].pieceName, "movie001.gif");
  // Cycling through two headers gives pieces 0, 1 and 2 the headers 0, 1 and 0, so piece 1 is the
  // gif and piece 2 is back at the png.
  EXPECT_EQ(index.pieces[2].headerIndex, 0);
  // dataSize counts source bytes only; the file is longer by the 200-byte gif header in front of
  // them.
  EXPECT_EQ(fs::file_size(tmp / "movie001.gif"), 200u + static_cast<size_t>(index.pieces[1].dataSize));

  // An --ext given fixes the extension.
  r = Split({"--plugin", "flowers", "-n", "2", "--ext", "*.jpg", "-o", tmp / "e.KPX"});
  EXPECT_EQ(r.status, 0) << r.err;
  // With the extension fixed, the name can be checked without knowing which header piece 0 was
  // given.
  EXPECT_EQ(ReadKpxIndex(tmp / "e.KPX").pieces[0].pieceName, "e000.jpg");

  // The name is found as the catalogue finds it, in any letter case.
  r = Split({"--plugin", "FLOWERS", "--plugin-order", "cycle", "-n", "2", "-o", tmp / "u.KPX"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::file_size(tmp / "u001.gif"),
            200u + static_cast<size_t>(ReadKpxIndex(tmp / "u.KPX").pieces[1].dataSize));

  r = Split({"--plugin", "roses", "-o", tmp / "r.KPX"});
  // Cleared once the last run that needs it is over, so children started by later tests do not
  // inherit a data folder that is gone.
  unsetenv("PLOVA_DATA_DIR");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("roses"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(tmp / "r.KPX"));
}

}  // namespace
}  // namespace plova
