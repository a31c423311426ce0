// Jobs that run out of space: a join and a split onto a small tmpfs, and outputs whose name leads
// to /dev/full. A full disk must end in a failure that leaves nothing half-written under a final
// name, no temporaries, and the inputs as they were.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FaultHarness.h"
#include "format/KpxReader.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::Describe;
using test::ReadBytes;
using test::RunCli;
using test::Snapshot;
using test::TempDir;
using test::Tree;
using test::WriteFile;

constexpr size_t kMiB = 1 << 20;

class DiskFullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting the small tmpfs needs root; not run";
    fs::create_directories(mnt_);
    if (mount("plova-test", mnt_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8m,mode=0755") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); not run";
    }
    mounted_ = true;
    source_ = test::PatternBytes(12 * kMiB, 21);  // half as much again as the tmpfs holds
    fs::create_directories(set_);
    WriteFile(set_ + "/big.bin", source_);
  }
  void TearDown() override {
    // Lazily, so that an open file left by a failed assertion cannot keep it mounted.
    if (mounted_) {
      EXPECT_EQ(umount2(mnt_.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    }
  }

  void ExpectNoTemporaries() {
    EXPECT_TRUE(test::Temporaries(mnt_).empty())
        << "temporaries left: " << test::Joined(test::Temporaries(mnt_));
  }

  TempDir tmp_;
  const std::string mnt_ = tmp_ / "small";
  const std::string set_ = tmp_ / "set";
  bool mounted_ = false;
  std::vector<uint8_t> source_;
};

TEST_F(DiskFullTest, JoinOntoAFullDiskFailsAndLeavesWhatWasThere) {
  const CliResult made =
      RunCli({"split", set_ + "/big.bin", "-o", set_ + "/set.KPX", "-s", "1", "-u", "M", "-q"});
  ASSERT_EQ(made.status, 0) << Describe(made);
  fs::remove(set_ + "/big.bin");
  const Tree pieces = Snapshot(set_);
  const std::vector<uint8_t> old = test::PatternBytes(kMiB, 3);
  for (const bool overOld : {false, true}) {
    SCOPED_TRACE(overOld ? "over an old file of the restored name" : "into an empty folder");
    if (overOld) WriteFile(mnt_ + "/big.bin", old);
    const CliResult r = RunCli({"join", set_ + "/set.KPX", "--dest", mnt_, "-y", "-q"});
    EXPECT_NE(r.status, 0) << Describe(r);
    if (overOld) {
      EXPECT_TRUE(ReadBytes(mnt_ + "/big.bin") == old) << "the old file was not kept byte for byte";
    } else {
      EXPECT_FALSE(fs::exists(mnt_ + "/big.bin")) << "a partial restored file is under the final name";
    }
    ExpectNoTemporaries();
    EXPECT_TRUE(Snapshot(set_) == pieces) << "the pieces were changed";
  }
}

TEST_F(DiskFullTest, SplitOntoAFullDiskFailsAndLeavesOnlyCompletePieces) {
  const CliResult r =
      RunCli({"split", set_ + "/big.bin", "-o", mnt_ + "/set.KPX", "-s", "1", "-u", "M", "-q"});
  EXPECT_NE(r.status, 0) << Describe(r);
  for (const auto& [name, bytes] : Snapshot(mnt_)) {
    if (test::IsTemporaryName(name)) continue;
    if (name == "set.KPX") {
      EXPECT_TRUE(ReadKpxIndex(mnt_ + "/" + name).ok())
          << "the index is under its final name but not complete";
    } else {
      EXPECT_EQ(bytes.size(), kMiB) << name << " is under its final name but not complete";
    }
  }
  ExpectNoTemporaries();
  EXPECT_TRUE(ReadBytes(set_ + "/big.bin") == source_) << "the source was changed";
}

// Room for the first piece but not the second: the room of a piece is never taken by the one
// after it, so the first is put in place whole, as when each piece was written in its turn.
TEST_F(DiskFullTest, TheNextPieceNeverTakesTheRoomOfThePieceBeingWritten) {
  const CliResult r =
      RunCli({"split", set_ + "/big.bin", "-o", mnt_ + "/set.KPX", "-s", "5", "-u", "M", "-q"});
  EXPECT_NE(r.status, 0) << Describe(r);
  EXPECT_NE(r.err.find("set001.pdf無法寫入"), std::string::npos) << Describe(r);
  const Tree after = Snapshot(mnt_);
  ASSERT_TRUE(after.count("set000.pdf")) << "the piece that fits was not put in place";
  EXPECT_EQ(after.at("set000.pdf").size(), 5 * kMiB);
  EXPECT_FALSE(after.count("set001.pdf"));
  ExpectNoTemporaries();
}

// An output whose name is a link to /dev/full: replacing the link with the finished file is as
// good as refusing; writing into the device and calling that a success is not.
TEST(DevFullTest, AnOutputNamedAsALinkToDevFullIsNeverAFalseSuccess) {
  struct stat st;
  if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full here";
  TempDir tmp;
  const std::vector<uint8_t> source = test::PatternBytes(10000, 8);
  WriteFile(tmp / "src.bin", source);
  const CliResult made =
      RunCli({"split", tmp / "src.bin", "-o", tmp / "c.KPX", "-s", "3000", "-u", "B", "-q"});
  ASSERT_EQ(made.status, 0) << Describe(made);
  struct Case {
    const char* what;
    std::string link;  // made to point at /dev/full
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"the index", tmp / "a.KPX", {"split", tmp / "src.bin", "-o", tmp / "a.KPX", "--index-only"}},
      {"the CRC list",
       tmp / "b.crc",
       {"split", tmp / "src.bin", "-o", tmp / "b.KPX", "--crc-list", "-s", "3000", "-u", "B"}},
      {"the restored file", tmp / "dest/src.bin", {"join", tmp / "c.KPX", "--dest", tmp / "dest", "-y"}},
  };
  fs::create_directories(tmp / "dest");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_symlink("/dev/full", c.link);
    const CliResult r = RunCli(c.args);
    ASSERT_TRUE(stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) << "/dev/full is no longer the device";
    EXPECT_TRUE(test::Temporaries(tmp.path()).empty())
        << "temporaries left: " << test::Joined(test::Temporaries(tmp.path()));
    if (r.status != 0) continue;
    // Success: the name now holds the output itself.
    if (fs::is_symlink(c.link)) {
      ADD_FAILURE() << c.what << " went into /dev/full, and success was reported\n" << Describe(r);
      continue;
    }
    const std::vector<uint8_t> written = ReadBytes(c.link);
    EXPECT_FALSE(written.empty()) << c.what << " is empty, and success was reported";
    if (c.link.ends_with(".KPX")) {
      EXPECT_TRUE(ReadKpxIndex(c.link).ok()) << "the index is not complete";
    }
    if (c.link.ends_with("src.bin")) {
      EXPECT_TRUE(written == source) << "the restored file is not the source";
    }
    fs::remove(c.link);
  }
  // A report that cannot be written is a failed job too.
  for (const std::string command : {"check", "join", "info"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command, tmp / "c.KPX"};
    if (command == "join") args.insert(args.end(), {"--dest", tmp / "dest", "-y"});
    EXPECT_NE(RunCli(args, "/dev/full").status, 0);
  }
}

}  // namespace
}  // namespace plova
