#include "split/CrcList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "support/TempDir.h"

namespace plova {
namespace {

using test::TempDir;
using test::WriteFile;

const std::string kHeading =
    "Name             CRC   Bytes\r\n"
    "---------------  ----  -------\r\n";

TEST(CrcListPath, ReplacesOrAddsTheExtension) {
  const struct {
    const char* index;
    const char* crc;
  } cases[] = {
      {"/d/set.kpx", "/d/set.crc"},
      {"/d/set.KPX", "/d/set.crc"},
      {"/d/set", "/d/set.crc"},                // no extension: added
      {"/d.old/set", "/d.old/set.crc"},        // a dot in the folder is no extension
      {"/d/set.part.kpx", "/d/set.part.crc"},  // only the last extension goes
      {"set.kpx", "set.crc"},
  };
  for (const auto& c : cases) EXPECT_EQ(CrcListPath(c.index), c.crc) << c.index;
}

// A small set, byte for byte, in both footer forms; lines end with CR LF and names are not padded.
TEST(CrcList, ExactBytesOfBothFooters) {
  for (const bool embedded : {false, true}) {
    TempDir dir;
    CrcList list;
    ASSERT_TRUE(OpenCrcList(list, dir / "set.kpx"));
    EXPECT_EQ(list.Path(), dir / "set.crc");
    EXPECT_TRUE(WriteCrcLine(list, "001.jpg", 0x0A3F, 1048576));
    EXPECT_TRUE(WriteCrcLine(list, "a%s%n.002", 0x00A1, 5));  // written as it is, no formatting
    EXPECT_TRUE(WriteCrcLine(list, "003", 0xFFFF, 999));
    ASSERT_TRUE(CloseCrcList(list, 1234, 1049580, embedded));
    EXPECT_FALSE(list.IsOpen());

    const std::string pieces =
        "001.jpg  0A3F  1,048,576\r\n"
        "a%s%n.002  00A1  5\r\n"
        "003  FFFF  999\r\n"
        "------------------------------\r\n";
    const std::string totals =
        embedded ? "Total  1,234 Files  1,049,580 Bytes\r\n" : "總計  1,234 個檔案1,049,580 Bytes\r\n";
    EXPECT_EQ(test::ReadTextFile(dir / "set.crc"), kHeading + pieces + totals) << "embedded=" << embedded;
  }
}

// A stopped or failed split closes the list (here: by leaving scope) without rule and totals.
// A run that ends early never puts its half list in place: an old list stays, no temporary does.
TEST(CrcList, NotPutInPlaceWhenTheRunEndsEarly) {
  TempDir dir;
  WriteFile(dir / "set.crc", "old list");
  {
    CrcList list;
    ASSERT_TRUE(OpenCrcList(list, dir / "set"));
    WriteCrcLine(list, "001", 0x1234, 10);
    EXPECT_EQ(test::ReadTextFile(dir / "set.crc"), "old list");
  }
  EXPECT_EQ(test::ReadTextFile(dir / "set.crc"), "old list");
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
      1);
}

TEST(CrcList, OpenTruncatesAnOldList) {
  TempDir dir;
  WriteFile(dir / "set.crc", std::string(500, 'x'));
  CrcList list;
  ASSERT_TRUE(OpenCrcList(list, dir / "set.kpx"));
  ASSERT_TRUE(list.Close());
  EXPECT_EQ(test::ReadTextFile(dir / "set.crc"), kHeading);
}

TEST(CrcList, UncreatableListNamesItsPath) {
  TempDir dir;
  CrcList list;
  const CreateOutcome r = OpenCrcList(list, dir / "missing/set.kpx");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failedPath, dir / "missing/set.crc");
  EXPECT_FALSE(list.IsOpen());
  EXPECT_FALSE(WriteCrcLine(list, "001", 0, 1));
  EXPECT_FALSE(CloseCrcList(list, 1, 1, false));
}

// The finished last piece is read back from disk: CRC over the whole file, its real length, and
// the name without its folder.
TEST(CrcList, FileLineReadsTheFinishedPiece) {
  TempDir dir;
  WriteFile(dir / "last.bin", std::string("123456789"));  // CRC-16/MCRF4XX check value 0x6F91
  WriteFile(dir / "empty.bin", std::string());
  CrcList list;
  ASSERT_TRUE(OpenCrcList(list, dir / "set.kpx"));
  EXPECT_EQ(WriteFileCrcLine(list, dir / "last.bin"), 9);
  EXPECT_EQ(WriteFileCrcLine(list, dir / "empty.bin"), 0);
  EXPECT_TRUE(list.Good());
  ASSERT_TRUE(CloseCrcList(list, 2, 9, true));
  EXPECT_EQ(test::ReadTextFile(dir / "set.crc"), kHeading +
                                                     "last.bin  6F91  9\r\n"
                                                     "empty.bin  FFFF  0\r\n"
                                                     "------------------------------\r\n"
                                                     "Total  2 Files  9 Bytes\r\n");
}

// A piece that cannot be read back fails the list: it never takes its name, and an older list
// of that name stays as it was.
TEST(CrcList, APieceThatCannotBeReadBackFailsTheList) {
  TempDir dir;
  test::WriteFile(dir / "set.crc", std::string("older"));
  CrcList list;
  ASSERT_TRUE(OpenCrcList(list, dir / "set.kpx"));
  EXPECT_EQ(WriteFileCrcLine(list, dir / "gone.bin"), 0);
  EXPECT_FALSE(list.Good());
  EXPECT_FALSE(CloseCrcList(list, 1, 0, true));
  EXPECT_EQ(test::ReadTextFile(dir / "set.crc"), "older");
  EXPECT_EQ(test::PathsNamedWithPrefix(dir.path(), ".plova-"), std::vector<std::string>());
}

}  // namespace
}  // namespace plova
