// plova-cli with large sets, without a large file written: info names the large form and shows
// the 64-bit sizes, split --help says when the form is used, and a plan of too few pieces for a
// sparse source of 4 GiB is refused before anything is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "CliRun.h"
#include "format/KpxWriter.h"
#include "support/KpxFixtures.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::CliResult;
using test::RunCli;
using test::TempDir;

TEST(LargeSetCli, InfoNamesTheForm) {
  TempDir dir;
  ASSERT_TRUE(WriteKpxIndexFile(dir / "movie.kpx", test::LargeSampleIndex(0x0223)));
  const CliResult r = RunCli({"info", dir / "movie.kpx"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("大小: 4,147,483,654 Byte\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("分割種類：3（偽裝，大型分割）\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2\tmovie.001\t2,147,483,647 Byte\tCRC FFFF\t偽裝頭端 0\t77 Byte\n"), std::string::npos)
      << r.out;
}

TEST(LargeSetCli, SplitHelpSaysWhenTheLargeFormIsUsed) {
  const CliResult r = RunCli({"split", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("2 GiB 以上的 SOURCE 使用大型分割的KPX檔案"), std::string::npos) << r.out;
}

TEST(LargeSetCli, TooFewPiecesOfALargeSourceAreRefused) {
  TempDir dir;
  const std::string source = dir / "disk.img";
  const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, (int64_t{1} << 32) + 5), 0);  // sparse
  ::close(fd);
  const CliResult r = RunCli({"split", source, "-n", "2", "-q", "--no-input"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "分割錯誤: 分割大小尺寸太大了，每個分割檔案必須小於2GByte（至少要分割3個）\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "disk.KPX"));
}

}  // namespace
}  // namespace plova
