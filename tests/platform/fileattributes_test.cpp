/*
 * Checks the mapping between a file's Unix state and DOS attributes and packed 32-bit DOS times,
 * in both directions. The attribute tests set a mode and read the attribute, or restore an
 * attribute and look at the mode. The time tests share a fixture that pins the time zone and
 * builds the same calendar moment in two forms, as time_t and as packed value, apart from the
 * functions under test. The umask and TZ belong to the whole process, so both are put back for
 * later tests.
 */
#include "platform/FileAttributes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "support/TempDir.h"

namespace plova {
namespace {

using test::ModeOf;
using test::TempDir;

TEST(FileAttributes, SourceAttrFromModeAndName) {
  TempDir dir;
  // Each expected value is 0x20, plus 0x01 when the owner may not write, plus 0x02 when the name
  // starts with a dot: ".both" with mode 0400 gives 0x20 + 0x01 + 0x02 = 0x23.
  struct Case {
    const char* name;
    unsigned mode;
    uint32_t attr;
  } cases[] = {
      {"plain.bin", 0644, 0x20},      {"locked.bin", 0444, 0x21},
      {"groupwrite.bin", 0464, 0x21},  // only the owner's write bit counts
      {".hidden", 0600, 0x22},        {".both", 0400, 0x23},
  };
  for (const Case& c : cases) {
    test::WriteFile(dir / c.name, "x");
    ASSERT_EQ(chmod((dir / c.name).c_str(), c.mode), 0);
    EXPECT_EQ(ReadSourceAttr(dir / c.name), c.attr) << c.name;
  }
  EXPECT_EQ(ReadSourceAttr(dir / "missing"), kInvalidAttributes);
}

TEST(FileAttributes, RestoreSetsAndClearsTheWriteBits) {
  TempDir dir;
  std::string f = dir / "out.bin";
  test::WriteFile(f, "x");
  ASSERT_EQ(chmod(f.c_str(), 0664), 0);
  // With mask 002 the write bits that may come back are 0222 & ~002 = 0220, so 0444 becomes 0664
  // below.
  mode_t oldMask = umask(002);

  EXPECT_TRUE(RestoreSourceAttr(f, 0x21));
  EXPECT_EQ(ModeOf(f), 0444u) << "every write bit off, read bits kept";
  EXPECT_EQ(ReadSourceAttr(f), 0x21u);
  EXPECT_TRUE(RestoreSourceAttr(f, 0x20 | 0x02 | 0x04));  // hidden and system have no meaning here
  EXPECT_EQ(ModeOf(f), 0664u) << "owner write, group write as the umask allows";
  umask(022);
  // Mask 022 allows 0200 alone, so the group write bit set a moment ago has to go: 0664 becomes
  // 0644. Restoring sets the write bits afresh instead of adding to them.
  EXPECT_TRUE(RestoreSourceAttr(f, 0x20));
  EXPECT_EQ(ModeOf(f), 0644u);

  umask(oldMask);
  EXPECT_FALSE(RestoreSourceAttr(f, kInvalidAttributes));
  EXPECT_EQ(ModeOf(f), 0644u);
  EXPECT_FALSE(RestoreSourceAttr(dir / "missing", 0x20));
}

// DOS times are local times: pin a zone with daylight saving so the tests mean the same everywhere.
class DosTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (tz) oldTz_ = tz;
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    // The C library may keep the zone it read earlier; tzset makes it take the new TZ value.
    tzset();
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", oldTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static time_t Local(int y, int mo, int d, int h, int mi, int s) {
    struct tm tm = {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 lets mktime work out whether daylight saving applies; 0 would put the July cases an hour
    // off.
    tm.tm_isdst = -1;
    return mktime(&tm);
  }
  static int32_t Dos(int y, int mo, int d, int h, int mi, int s) {
    // Year since 1980 from bit 25, month from 21, day from 16, hour from 11, minute from 5, and
    // seconds halved in the low five bits. 1 January 1980 is (1 << 21) | (1 << 16) = 0x00210000.
    // The year is shifted unsigned because 127 << 25 does not fit a signed int. Fields are not
    // checked, which lets the tests build impossible dates.
    return static_cast<int32_t>((static_cast<uint32_t>(y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) |
                                (mi << 5) | (s / 2));
  }

 private:
  // Tells an unset TZ from one set to an empty string, which mean different zones.
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(DosTime, KnownValuesAndRange) {
  struct Case {
    int y, mo, d, h, mi, s;
    int32_t dos;
  } cases[] = {
      {2003, 7, 15, 13, 45, 30, Dos(2003, 7, 15, 13, 45, 30)},  // summer time
      {2003, 1, 15, 13, 45, 31, Dos(2003, 1, 15, 13, 45, 30)},  // odd seconds round down
      {1980, 1, 1, 0, 0, 0, 0x00210000},
      {1979, 12, 31, 23, 59, 59, -1},
      {2107, 12, 31, 23, 59, 58, Dos(2107, 12, 31, 23, 59, 58)},  // top bit set: a negative int32
      {2108, 1, 1, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToDosDateTime(Local(c.y, c.mo, c.d, c.h, c.mi, c.s)), c.dos) << c.y << "-" << c.mo;
  }
  // A valid late date is negative, so a failure has to be recognised by -1 itself and not by its
  // sign.
  EXPECT_LT(Dos(2107, 12, 31, 23, 59, 58), 0);
  EXPECT_EQ(ToDosDateTime(0), -1);  // 1970

  EXPECT_EQ(FromDosDateTime(Dos(2003, 7, 15, 13, 45, 30)), Local(2003, 7, 15, 13, 45, 30));
  EXPECT_EQ(FromDosDateTime(Dos(2107, 12, 31, 23, 59, 58)), Local(2107, 12, 31, 23, 59, 58));
  EXPECT_EQ(FromDosDateTime(Dos(2004, 2, 29, 0, 0, 0)), Local(2004, 2, 29, 0, 0, 0));
}

TEST_F(DosTime, ImpossibleFieldsGiveNoTime) {
  // -1 has all bits set and so reads as month 15, which is why it can stand for "no time". The
  // other values each break one field; mktime alone would roll them over, 31 April becoming 1 May.
  for (int32_t dos : {-1, Dos(2003, 0, 1, 0, 0, 0), Dos(2003, 13, 1, 0, 0, 0), Dos(2003, 2, 29, 0, 0, 0),
                      Dos(2003, 4, 31, 0, 0, 0), Dos(2003, 1, 0, 0, 0, 0), Dos(2003, 1, 1, 24, 0, 0),
                      Dos(2003, 1, 1, 0, 60, 0), Dos(2003, 1, 1, 0, 0, 60)}) {
    EXPECT_EQ(FromDosDateTime(dos), static_cast<time_t>(-1)) << std::hex << dos;
  }
}

TEST_F(DosTime, ReadAndRestoreOnFiles) {
  TempDir dir;
  std::string f = dir / "source.bin";
  test::WriteFile(f, "x");
  int32_t dos = Dos(2001, 9, 8, 7, 6, 4);
  ASSERT_TRUE(RestoreDosTime(f, dos));
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, Local(2001, 9, 8, 7, 6, 4));

  ASSERT_EQ(chmod(f.c_str(), 0444), 0);
  EXPECT_EQ(ReadDosTime(f), dos) << "a read-only source still gives its time";

  // -1 counts as success with nothing to do, while month 13 is an error; both leave the file's
  // time as it was.
  EXPECT_TRUE(RestoreDosTime(f, -1));
  EXPECT_EQ(ReadDosTime(f), dos) << "-1 restores nothing";
  EXPECT_FALSE(RestoreDosTime(f, Dos(2003, 13, 1, 0, 0, 0)));
  EXPECT_EQ(ReadDosTime(f), dos);

  // UTIME_OMIT leaves the access time alone; the modification time goes to 1979, a year before the
  // packed form begins.
  struct timespec old[2] = {{0, UTIME_OMIT}, {Local(1979, 6, 1, 12, 0, 0), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), old, 0), 0);
  EXPECT_EQ(ReadDosTime(f), -1);
  EXPECT_EQ(ReadDosTime(dir / "missing"), -1);
  EXPECT_FALSE(RestoreDosTime(dir / "missing", dos));
}

}  // namespace
}  // namespace plova
