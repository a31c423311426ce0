// plova-cli as a user meets it: exact output and exit status of the built binary.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "CliRun.h"
#include "format/KpxWriter.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::RunCli;
using test::TempDir;

// The help text around the command list, which grows with every command.
const char* const HelpHead =
    "用法：plova-cli [OPTIONS] COMMAND [ARGUMENTS]\n"
    "\n"
    "把檔案分割成分割檔案與KPX檔案，並檢查、結合分割檔案。\n"
    "\n"
    "命令：\n";
// Starts with the blank line that ends the command list, so the text cut out between HelpHead and
// HelpTail keeps the newline of its last command line.
const char* const HelpTail =
    "\n"
    "選項：\n"
    "  -y, --yes            所有的詢問都回答「是」\n"
    "  -q, --quiet          只顯示錯誤與警告\n"
    "      --no-input       不從終端機讀取：詢問都回答「否」，也不輸入密碼\n"
    "  -p, --password TEXT  處理時需要的密碼\n"
    "  -h, --help           顯示這個說明\n"
    "      --version        顯示版本\n"
    "\n"
    "'plova-cli COMMAND --help' 顯示各命令自己的選項。\n"
    "結束狀態：0 完成，1 處理失敗（顯示了錯誤或警告），2 用法錯誤\n";

TEST(Cli, Help) {
  for (const char* option : {"--help", "-h", "help"}) {
    SCOPED_TRACE(option);
    test::CliResult r = RunCli({option});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Counts bytes, as find and substr do, so the multibyte text needs no special handling.
    size_t head = std::string(HelpHead).size();
    size_t tail = r.out.find(HelpTail);
    // The two ASSERTs must stop the test here: with output shorter than the head, or with no tail
    // found, the substr that cuts out the command list would throw or take the wrong range.
    ASSERT_EQ(r.out.substr(0, head), HelpHead);
    ASSERT_NE(tail, std::string::npos);
    // Nothing may follow the tail; find alone would accept trailing output.
    EXPECT_EQ(r.out.size(), tail + std::string(HelpTail).size());
    // One aligned line per command, info among them.
    std::string commands = r.out.substr(head, tail - head);
    EXPECT_TRUE(std::regex_search(commands, std::regex("(^|\n)  info PATH\\.\\.\\. +顯示KPX檔案的內容\n")))
        << commands;
    // regex_match has to consume the whole list, so a single malformed line, or a blank one
    // between commands, fails it. The regex_search before it needs just the one line for info.
    EXPECT_TRUE(std::regex_match(commands, std::regex("(  [a-z-]+ [A-Z. \\[\\]]+  [^\n]+\n)+"))) << commands;
  }
  test::CliResult info = RunCli({"info", "--help"});
  EXPECT_EQ(info.status, 0);
  // Compares only the part before the option list, so a new option of info doesn't break this
  // test.
  EXPECT_EQ(info.out.substr(0, info.out.find("\n選項：")),
            "用法：plova-cli info [OPTIONS] PATH...\n\n顯示KPX檔案的內容\n");
  EXPECT_EQ(RunCli({"help", "info"}).out, info.out);
  EXPECT_EQ(RunCli({"--version"}).out, "plova-cli 1.41\n");
}

TEST(Cli, UsageErrorsExitTwoWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // The hint at the end depends on how far parsing got: before a command is recognised it names
  // 'plova-cli --help', afterwards the help of that command. '--bogus' stands before info and so
  // gets the general hint, while '-Z' after info gets the one for info.
  const Case cases[] = {
      {{}, "plova-cli: 沒有指定命令（請參考 'plova-cli --help'）\n"},
      {{"frobnicate"}, "plova-cli: 不明的命令 'frobnicate'（請參考 'plova-cli --help'）\n"},
      {{"--bogus", "info", "x"}, "plova-cli: 不明的選項 '--bogus'（請參考 'plova-cli --help'）\n"},
      {{"info"}, "plova-cli: 缺少 PATH（請參考 'plova-cli info --help'）\n"},
      {{"join", "a.kpx", "b.kpx"}, "plova-cli: 多餘的參數 'b.kpx'（請參考 'plova-cli join --help'）\n"},
      {{"check", "a.kpx", "b.kpx", "--save-report", "r.log"},
       "plova-cli: --save-report 只接受一個 PATH（請參考 'plova-cli check --help'）\n"},
      {{"info", "-Z", "a.kpx"}, "plova-cli: 不明的選項 '-Z'（請參考 'plova-cli info --help'）\n"},
      {{"info", "--yes=1", "a.kpx"},
       "plova-cli: 選項 '--yes' 不接受值（請參考 'plova-cli info --help'）\n"},
      {{"info", "a.kpx", "--password"},
       "plova-cli: 選項 '--password' 需要值（請參考 'plova-cli info --help'）\n"},
  };
  for (const Case& c : cases) {
    test::CliResult r = RunCli(c.args);
    // Prints the expected message on failure, which tells the cases of the loop apart.
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// A consistent index that several tests write and then damage: the piece sizes add up to the
// source size (1000000 + 48576 = 1048576) and pieceCount equals the number of pieces. Its values
// must change together with PlainIndexText.
KpxIndex PlainIndex() {
  KpxIndex index;
  index.header.sourceSize = 1048576;
  index.header.pieceCount = 2;
  index.header.scramble = 3;
  index.header.flags = 0x0220;
  index.commentText = "\xA4\xA4\xA4\xE5";  // Big5, shown decoded
  index.sourceName = "movie.avi";
  index.password.digest.passwordCrc = 0x1234;
  index.pieces = {{"movie.000", 1000000, 0x0ABC, 0, 0}, {"\xA4\xA4.001", 48576, 0xF00D, 0, 0}};
  index.sourceCrc = 0x6F91;
  return index;
}

// What info prints for PlainIndex(). The truncation test also cuts this text at the first "1\t",
// the first "2\t" and the label of the last line, so an earlier line must not contain any of
// these.
const char* const PlainIndexText =
    "檔名: movie.avi\n"
    "大小: 1,048,576 Byte\n"
    "分割數目: 2 個\n"
    "附註: 中文\n"
    "旗標：0x0220\n"
    "分割種類：0（一般）\n"
    "金鑰：是\n"
    "密碼形式：2（摘要記錄）\n"
    "資料加工：3（隨機串流）\n"
    "1\tmovie.000\t1,000,000 Byte\tCRC 0ABC\n"
    "2\t中.001\t48,576 Byte\tCRC F00D\n"
    "原始檔案的CRC：6F91\n";

TEST(CliInfo, PlainIndex) {
  TempDir dir;
  ASSERT_TRUE(WriteKpxIndexFile(dir / "movie.kpx", PlainIndex()));
  test::CliResult r = RunCli({"info", dir / "movie.kpx"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, PlainIndexText);
  EXPECT_EQ(r.err, "");
}

// A disguised set with a legacy password record; control characters of stored texts (C0, DEL
// and C1) are shown as "?" rather than sent to the terminal.
TEST(CliInfo, DisguisedIndexWithLegacyPassword) {
  TempDir dir;
  KpxIndex index;
  index.header.sourceSize = 12345;
  index.header.pieceCount = 1;
  index.header.flags = 0x0101;
  index.commentText = "red\x1B[31m\nnext";
  index.sourceName = "photo.iso";
  index.pluginName = "PIC\x7F";
  // The first field holds 2 ^ 0x0303 = 0x0301, where 2 equals the length of the string in the
  // third field and both bytes of 0x0303 equal the second field.
  index.password.legacy = {static_cast<uint16_t>(2 ^ 0x0303), 3, "\x01\x02"};
  // C2 9B is the UTF-8 form of the single C1 character U+009B, so one "?" is expected for the two
  // bytes. The last two values, zero in PlainIndex(), appear as the extra columns 17 and 20,480
  // Byte.
  index.pieces = {{"photo\xC2\x9B.jpg", 12345, 0x00FF, 17, 20480}};
  // A stored checksum of zero is still a checksum: it prints as 0000, unlike an absent one, which
  // gets its own wording.
  index.sourceCrc = 0;
  ASSERT_TRUE(WriteKpxIndexFile(dir / "photo.kpx", index));
  test::CliResult r = RunCli({"info", dir / "photo.kpx"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "檔名: photo.iso\n"
            "大小: 12,345 Byte\n"
            "分割數目: 1 個\n"
            "附註: red?[31m?next\n"
            "旗標：0x0101\n"
            "分割種類：1（偽裝）\n"
            "金鑰：否\n"
            "密碼形式：1（舊式記錄）\n"
            "資料加工：0（沒有）\n"
            "外掛：PIC?\n"
            "1\tphoto?.jpg\t12,345 Byte\tCRC 00FF\t偽裝頭端 17\t20,480 Byte\n"
            "原始檔案的CRC：0000\n");
  EXPECT_EQ(r.err, "");
}

TEST(CliInfo, FilesThatAreNoIndex) {
  TempDir dir;
  test::WriteFile(dir / "notes.txt", std::string("just some text, long enough for a header"));
  test::CliResult r = RunCli({"info", dir / "notes.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "資訊檢查錯誤: " + (dir / "notes.txt") + ": 不是KPX檔案(沒有「KPX」標記)\n");

  // An empty file is reported as lacking the mark, not as a truncated index.
  test::WriteFile(dir / "empty.kpx", std::string());
  r = RunCli({"info", dir / "empty.kpx"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "資訊檢查錯誤: " + (dir / "empty.kpx") + ": 不是KPX檔案(沒有「KPX」標記)\n");

  r = RunCli({"info", dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "資訊檢查錯誤: " + dir.path() + "無法開啟\n無法開啟：這是一個資料夾\n");

  r = RunCli({"info", dir / "missing.kpx"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "資訊檢查錯誤: " + (dir / "missing.kpx") + "無法開啟\n無法開啟：沒有這個檔案或資料夾\n");
}

// What was read before the damage is still shown; the fault names its field and offset.
TEST(CliInfo, TruncatedAndDamagedIndexes) {
  TempDir dir;
  std::vector<uint8_t> bytes = EncodeKpxIndex(PlainIndex());
  // Without its source checksum an index is still whole: a join restores the file unchecked.
  std::vector<uint8_t> noCrc(bytes.begin(), bytes.end() - 2);
  test::WriteFile(dir / "nocrc.kpx", noCrc);
  test::CliResult unchecked = RunCli({"info", dir / "nocrc.kpx"});
  EXPECT_EQ(unchecked.status, 0) << unchecked.err;
  std::string whole = PlainIndexText;
  EXPECT_EQ(unchecked.out, whole.substr(0, whole.find("原始檔案的CRC：")) +
                               "原始檔案的CRC：沒有（結合時無法檢查復原的檔案）\n");

  // Drops the 2 bytes of the source checksum, the 6 that follow the name in the second piece's
  // record, and the last 2 of the name itself. Of the 6 name bytes (two for the Big5 character,
  // four for ".001") 4 remain.
  bytes.resize(bytes.size() - 2 - 6 - 2);  // inside the second piece's name
  test::WriteFile(dir / "cut.kpx", bytes);
  test::CliResult r = RunCli({"info", dir / "cut.kpx"});
  EXPECT_EQ(r.status, 1);
  std::string text = PlainIndexText;
  // The first piece was read completely and keeps its row; the half-read second one gets none.
  EXPECT_EQ(r.out, text.substr(0, text.find("2\t")));
  // The reported position is where the field starts, not where the file ends, hence the 4
  // remaining name bytes are subtracted.
  EXPECT_EQ(r.err, "資訊檢查錯誤: KPX檔案很奇怪喔\n" + (dir / "cut.kpx") + ": 在位置" +
                       std::to_string(bytes.size() - 4) + "中斷：第2個分割檔案的pieceName需要6位元組，只剩4位元組\n");

  KpxIndex tooMany = PlainIndex();
  // One above the accepted maximum of 10000. Only the header claims this count; the index still
  // holds two pieces.
  tooMany.header.pieceCount = 10001;
  ASSERT_TRUE(WriteKpxIndexFile(dir / "many.kpx", tooMany));
  r = RunCli({"info", dir / "many.kpx"});
  EXPECT_EQ(r.status, 1);
  // The header lines appear with the rejected count in place of the "2", but no piece rows. The
  // position found in the full text is valid in the shortened copy because it lies before the cut.
  EXPECT_EQ(r.out, text.substr(0, text.find("1\t")).replace(text.find("2 個"), 1, "10,001"));
  EXPECT_EQ(r.err, "資訊檢查錯誤: KPX檔案很奇怪喔\n" + (dir / "many.kpx") +
                       ": 在位置16損壞：pieceCount：10001，超過10000\n");

  // The comment starts at offset 26 and takes 4 bytes, so a length of 28 leaves 2 of them.
  bytes.resize(28);  // inside the comment: nothing of the grid can be shown
  test::WriteFile(dir / "short.kpx", bytes);
  r = RunCli({"info", dir / "short.kpx"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "資訊檢查錯誤: KPX檔案很奇怪喔\n" + (dir / "short.kpx") +
                       ": 在位置26中斷：commentText需要4位元組，只剩2位元組\n");
}

TEST(CliInfo, OutputThatCannotBeWrittenFails) {
  TempDir dir;
  ASSERT_TRUE(WriteKpxIndexFile(dir / "movie.kpx", PlainIndex()));
  // On Linux every write to /dev/full fails with ENOSPC, the reason given in the expected message.
  // The index itself is valid, so the status of 1 comes from the output alone. r.out isn't
  // checked, since the child's stdout bypasses the pipe here.
  test::CliResult r = RunCli({"info", dir / "movie.kpx"}, "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "plova-cli: 無法寫出輸出：磁碟空間不足\n");
}

}  // namespace
}  // namespace plova
