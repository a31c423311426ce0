// plova-cli killed with SIGKILL in the middle of a split or a join of a few hundred MiB: what is
// under a final name is complete (or the old file), and running the same command again finishes
// the job and leaves no temporaries.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FaultHarness.h"
#include "format/KpxReader.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::Describe;
using test::RunCli;
using test::TempDir;

constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kSourceMiB = 300;
constexpr int64_t kPieceMiB = 20;
constexpr int kPieces = kSourceMiB / kPieceMiB;

// MiB number i of the source: a fixed pseudo-random stream of its own, so no two pieces agree.
void SourceChunk(int64_t i, std::vector<uint8_t>& out) {
  out.resize(kMiB);
  uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(i + 1);
  for (size_t at = 0; at < out.size(); at += 8) {  // splitmix64
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    std::memcpy(out.data() + at, &z, 8);
  }
}

void WriteSource(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> chunk;
  for (int64_t i = 0; i < kSourceMiB; ++i) {
    SourceChunk(i, chunk);
    ASSERT_EQ(std::fwrite(chunk.data(), 1, chunk.size(), f), chunk.size());
  }
  ASSERT_EQ(std::fclose(f), 0);
}

// Whether path holds the source byte for byte, read a MiB at a time.
bool IsSource(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> want, got(kMiB);
  bool same = true;
  for (int64_t i = 0; same && i < kSourceMiB; ++i) {
    SourceChunk(i, want);
    same = std::fread(got.data(), 1, got.size(), f) == got.size() && got == want;
  }
  same = same && std::fgetc(f) == EOF;
  std::fclose(f);
  return same;
}

// A file as it was: a new file may well get the inode number of the one it replaced.
struct FileState {
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  bool Is(const struct stat& st) const {
    return st.st_ino == ino && st.st_size == size && st.st_mtim.tv_sec == mtime.tv_sec &&
           st.st_mtim.tv_nsec == mtime.tv_nsec;
  }
};

FileState StateOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_size, st.st_mtim};
}

// Bytes of every file in folder (temporaries included) but the old one, unchanged, and whether
// there is any such file at all.
struct FolderFill {
  int64_t bytes = 0;
  bool anyFile = false;
};

FolderFill Fill(const std::string& folder, const FileState& oldFile) {
  FolderFill fill;
  DIR* d = opendir(folder.c_str());
  if (!d) return fill;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        !oldFile.Is(st)) {
      fill.anyFile = true;
      fill.bytes += st.st_size;
    }
  }
  closedir(d);
  return fill;
}

pid_t Spawn(const std::vector<std::string>& args) {
  const std::string cli = test::CliPath();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(cli.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(cli.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

struct Moment {
  const char* name;
  double share;  // of the output's bytes; 0: as soon as a file appears
};
const Moment kMoments[] = {{"first file", 0.0}, {"30%", 0.3}, {"60%", 0.6}};

// Starts the command and kills it once the output folder holds the moment's share of bytes.
// True when it was killed; false when it ended on its own first.
bool KillAt(const std::vector<std::string>& args, const std::string& folder, const FileState& oldFile,
            const Moment& moment) {
  const pid_t pid = Spawn(args);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool killed = false;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    const FolderFill fill = Fill(folder, oldFile);
    const bool reached = moment.share == 0 ? fill.anyFile : fill.bytes >= moment.share * kSourceMiB * kMiB;
    if (reached || std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      killed = WIFSIGNALED(status);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return killed;
}

class KillTest : public ::testing::Test {
 protected:
  // Each test writes its own source: the tests may run side by side, each in its own process.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(WriteSource(source_)); }

  std::vector<std::string> SplitArgs(const std::string& out) const {
    return {"split", source_, "-o", out + "/set.KPX", "-s", std::to_string(kPieceMiB), "-u", "M", "-y", "-q"};
  }

  // Every file under a final name in out is a whole piece or a whole index.
  static void ExpectOnlyCompleteOutputs(const std::string& out) {
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      if (test::IsTemporaryName(name)) continue;
      if (name == "set.KPX") {
        const KpxIndex index = ReadKpxIndex(entry.path().string());
        EXPECT_TRUE(index.ok() && index.pieces.size() == static_cast<size_t>(kPieces))
            << "the index is under its final name but not complete";
      } else {
        EXPECT_EQ(entry.file_size(), static_cast<uintmax_t>(kPieceMiB * kMiB))
            << name << " is under its final name but not complete";
      }
    }
  }

  TempDir tmp_;
  const std::string source_ = tmp_ / "big.bin";
};

TEST_F(KillTest, KilledSplitLeavesCompletePiecesAndTheSameSplitFinishes) {
  const std::string out = tmp_ / "out";
  for (const Moment& m : kMoments) {
    SCOPED_TRACE(std::string("killed at ") + m.name);
    fs::remove_all(out);
    fs::create_directories(out);
    if (!KillAt(SplitArgs(out), out, {}, m))
      std::printf("note: the split ended before the kill at %s\n", m.name);
    ExpectOnlyCompleteOutputs(out);

    const CliResult again = RunCli(SplitArgs(out));
    ASSERT_EQ(again.status, 0) << Describe(again);
    EXPECT_TRUE(test::Temporaries(out).empty())
        << "temporaries left: " << test::Joined(test::Temporaries(out));
    const CliResult check = RunCli({"check", out + "/set.KPX", "-q"});
    EXPECT_EQ(check.status, 0) << Describe(check);
  }
}

TEST_F(KillTest, KilledJoinLeavesTheOldFileAndTheSameJoinFinishes) {
  const std::string set = tmp_ / "set";
  const std::string dest = tmp_ / "dest";
  fs::create_directories(set);
  fs::create_directories(dest);
  const CliResult made = RunCli(SplitArgs(set));
  ASSERT_EQ(made.status, 0) << Describe(made);
  fs::remove(source_);  // compared against what it was made from; the space is better left free
  const std::string restored = dest + "/big.bin";
  const std::vector<uint8_t> old = test::PatternBytes(kMiB, 5);
  const std::vector<std::string> join = {"join", set + "/set.KPX", "--dest", dest, "-y", "-q"};
  for (const Moment& m : kMoments) {
    SCOPED_TRACE(std::string("killed at ") + m.name);
    test::WriteFile(restored, old);
    if (!KillAt(join, dest, StateOf(restored), m))
      std::printf("note: the join ended before the kill at %s\n", m.name);
    std::error_code ec;
    const uintmax_t size = fs::file_size(restored, ec);
    const bool kept = !ec && size == old.size() && test::ReadBytes(restored) == old;
    EXPECT_TRUE(kept || IsSource(restored))
        << "the killed join left " << (ec ? 0 : size) << " bytes in place of the old file";

    const CliResult again = RunCli(join);
    ASSERT_EQ(again.status, 0) << Describe(again);
    EXPECT_TRUE(IsSource(restored)) << "the finished join does not give the source back";
    EXPECT_TRUE(test::Temporaries(dest).empty())
        << "temporaries left: " << test::Joined(test::Temporaries(dest));
  }
  // The pieces were only read.
  const CliResult check = RunCli({"check", set + "/set.KPX", "-q"});
  EXPECT_EQ(check.status, 0) << Describe(check);
}

}  // namespace
}  // namespace plova
