// The set's files read under injected read failures: par2 is never started on recovery files
// that were not read whole, and an index that cannot be read is never reported as missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FaultHarness.h"
#include "support/Par2Packet.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

// The set's folder holds a link to a folder outside it, and the recovery files describe the
// pieces as they are plus a file behind the link. A par2 stand-in on PATH tells whether it ran.
TEST(RecoveryFaultTest, AReadFailureNeverLetsAnUncheckedNameThrough) {
  TempDir tmp;
  fs::create_directories(tmp / "set");
  fs::create_directories(tmp / "canary");
  fs::create_directories(tmp / "bin");
  WriteFile(tmp / "src.bin", test::PatternBytes(12000, 5));
  const CliResult split = RunCli({"split", tmp / "src.bin", "-s", "4", "-u", "K", "-o", tmp / "set/src.KPX"});
  ASSERT_EQ(split.status, 0) << split.err;
  fs::create_directory_symlink("../canary", tmp / "set/lnk");
  std::string recovery;
  for (const auto& e : fs::directory_iterator(tmp / "set")) {
    if (e.is_regular_file() && e.path().extension() == ".pdf")
      recovery += test::Par2FileDesc(e.path().filename().string(), fs::file_size(e.path()));
  }
  recovery += test::Par2FileDesc("lnk/evil.txt", 5);
  WriteFile(tmp / "set/src.par2", recovery);
  const std::string marker = tmp / "ran";
  WriteFile(tmp / "bin/par2", "#!/bin/sh\ntouch '" + marker + "'\n");
  chmod((tmp / "bin/par2").c_str(), 0755);
  const std::vector<std::pair<std::string, std::string>> env = {{"PATH", tmp / "bin"}};
  const std::vector<std::string> args = {"repair", tmp / "set/src.KPX"};

  const test::FaultedRun counted = test::RunWithFault(args, {"read", 0}, tmp / "set", tmp / "count", env);
  ASSERT_TRUE(counted.loaded);
  EXPECT_EQ(counted.result.status, 1);
  EXPECT_FALSE(fs::exists(marker)) << "par2 ran on a name through a link";
  ASSERT_GT(counted.seen, 2u);
  for (unsigned long n = 1; n <= counted.seen; ++n) {
    const test::FaultedRun run = test::RunWithFault(args, {"read", n}, tmp / "set", tmp / "count", env);
    EXPECT_TRUE(run.hit) << n;
    EXPECT_EQ(run.result.status, 1) << "read " << n << ": " << run.result.err;
    EXPECT_FALSE(fs::exists(marker)) << "read " << n << " failed and par2 ran";
    EXPECT_FALSE(fs::exists(tmp / "canary/evil.txt"));
  }
}

// Whichever read of the index fails, a check says it could not be read, never that it is not there.
TEST(IndexReadFaultTest, AnUnreadableIndexIsNotReportedAsMissing) {
  TempDir tmp;
  fs::create_directories(tmp / "set");
  WriteFile(tmp / "src.bin", test::PatternBytes(5000, 6));
  ASSERT_EQ(RunCli({"split", tmp / "src.bin", "-s", "4", "-u", "K", "-o", tmp / "set/src.KPX"}).status, 0);
  const std::vector<std::string> args = {"check", tmp / "set/src.KPX"};
  const test::FaultedRun counted = test::RunWithFault(args, {"read", 0}, tmp / "set/src.KPX", tmp / "count");
  ASSERT_EQ(counted.result.status, 0) << counted.result.err;
  ASSERT_GT(counted.seen, 0u);
  for (unsigned long n = 1; n <= counted.seen; ++n) {
    const test::FaultedRun run = test::RunWithFault(args, {"read", n}, tmp / "set/src.KPX", tmp / "count");
    EXPECT_EQ(run.result.err.find("不存在"), std::string::npos) << "read " << n << ": " << run.result.err;
  }
}

// A source that cannot be read in the middle of a split is named as unreadable; the index the
// split was writing is not at fault.
TEST(SourceReadFaultTest, AFailedReadNamesTheSource) {
  TempDir tmp;
  fs::create_directories(tmp / "in");
  WriteFile(tmp / "in/src.bin", test::PatternBytes(300 * 1024, 7));
  const std::vector<std::string> args = {"split", tmp / "in/src.bin", "-s", "100", "-o", tmp / "set/src.KPX", "-y"};
  const test::FaultedRun counted = test::RunWithFault(args, {"read", 0}, tmp / "in", tmp / "count");
  ASSERT_EQ(counted.result.status, 0) << counted.result.err;
  ASSERT_GT(counted.seen, 0u);
  for (unsigned long n = 1; n <= counted.seen; ++n) {
    const test::FaultedRun run = test::RunWithFault(args, {"read", n}, tmp / "in", tmp / "count");
    EXPECT_EQ(run.result.status, 1) << "read " << n;
    EXPECT_NE(run.result.err.find(tmp / "in/src.bin" + "無法讀取"), std::string::npos) << "read " << n << ": " << run.result.err;
    EXPECT_EQ(run.result.err.find("KPX無法寫入"), std::string::npos) << "read " << n << ": " << run.result.err;
  }
}

}  // namespace
}  // namespace plova
