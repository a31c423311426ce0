// plova-cli in a shell: size suffixes, bare extensions, several sets at once, --quiet, and the
// command lines a script types, each checked on its exit status, output and files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <filesystem>
#include <string>
#include <vector>

#include "CliRun.h"
#include "format/KpxReader.h"
#include "platform/TextCodec.h"
#include "support/JoinTestSets.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::PatternBytes;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(src, PatternBytes(600 * 1024, 5)); }

  std::vector<int64_t> Sizes(const std::string& index) const {
    std::vector<int64_t> sizes;
    for (const PieceRecord& p : ReadKpxIndex(index).pieces) sizes.push_back(p.dataSize);
    return sizes;
  }

  TempDir tmp;
  std::string src = tmp / "movie.bin";
  std::string kpx = tmp / "movie.KPX";
};

// Sizes as coreutils reads them: K/M/G and KiB count 1024s, KB 1000s; in ranges too; --unit G.
TEST_F(ShellTest, SizeSuffixesAndUnits) {
  struct Case {
    std::vector<std::string> options;
    std::vector<int64_t> sizes;
  };
  const Case cases[] = {
      {{"--size", "256K"}, {262144, 262144, 90112}},
      {{"--size", "100KiB"}, {102400, 102400, 102400, 102400, 102400, 102400}},
      {{"--size", "200KB"}, {200000, 200000, 200000, 14400}},
      {{"--size", "300k-300KiB"}, {307200, 307200}},
      {{"-s", "1M"}, {614400}},
      {{"--size", "1", "--unit", "G"}, {614400}},
      {{"--size", "1G"}, {614400}},
      {{"--size", "300", "--unit", "K"}, {307200, 307200}},  // no suffix: as before, in the unit
      {{"--size", "0.5M"}, {}},
      {{"--size", "1X"}, {}},
      {{"--size", "5M-"}, {}},
      {{"--size", "1KiBB"}, {}},
      {{"--size", "99999999999999G"}, {}},
      {{"--unit", "T"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    fs::remove(kpx);
    std::vector<std::string> args = {"split", src, "-y"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult r = RunCli(args);
    if (c.sizes.empty()) {
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_FALSE(fs::exists(kpx));
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Sizes(kpx), c.sizes);
  }
}

// A bare or dotted extension means "*.ext"; a pattern stays a pattern.
TEST_F(ShellTest, BareExtensions) {
  const std::pair<const char*, const char*> cases[] = {
      {"txt", "movie000.txt"}, {".txt", "movie000.txt"}, {"*.dat", "movie000.dat"}};
  for (const auto& [ext, first] : cases) {
    SCOPED_TRACE(ext);
    fs::remove(kpx);
    const CliResult r = RunCli({"split", src, "-y", "--ext", ext});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(ReadKpxIndex(kpx).pieces.size(), 3u);
    EXPECT_EQ(ReadKpxIndex(kpx).pieces[0].pieceName, first);
    EXPECT_TRUE(fs::exists(tmp / first));
  }
}

// check and info take several sets, each in turn under a heading; one bad set makes the status 1
// and the others are still checked.
TEST_F(ShellTest, SeveralOperands) {
  const std::string other = tmp / "other.bin";
  WriteFile(other, PatternBytes(1000, 9));
  ASSERT_EQ(RunCli({"split", src, "-q"}).status, 0);
  ASSERT_EQ(RunCli({"split", other, "-q"}).status, 0);
  const std::string otherKpx = tmp / "other.KPX";

  const CliResult good = RunCli({"check", kpx, otherKpx});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out.find("==> " + kpx + " <==\n"), 0u) << good.out;
  EXPECT_NE(good.out.find("\n\n==> " + otherKpx + " <==\n"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("○：other000.pdf"), std::string::npos) << good.out;

  fs::remove(tmp / "movie001.pdf");
  const CliResult bad = RunCli({"check", kpx, otherKpx});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("×：movie001.pdf"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("○：other000.pdf"), std::string::npos) << bad.out;

  const CliResult info = RunCli({"info", kpx, tmp / "missing.KPX", otherKpx});
  EXPECT_EQ(info.status, 1);
  EXPECT_NE(info.out.find("檔名: movie.bin\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("檔名: other.bin\n"), std::string::npos) << info.out;
  EXPECT_NE(info.err.find("missing.KPX"), std::string::npos) << info.err;
}

// --quiet: nothing on success; errors and warnings are still printed, and so is the report of a
// check that found bad pieces.
TEST_F(ShellTest, QuietPrintsOnlyProblems) {
  const CliResult split = RunCli({"split", src, "-q", "--crc-list"});
  EXPECT_EQ(split.status, 0);
  EXPECT_EQ(split.out + split.err, "");
  const CliResult check = RunCli({"check", kpx, "--quiet"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out + check.err, "");
  const std::string dest = tmp / "back";
  fs::create_directory(dest);
  const CliResult join = RunCli({"-q", "join", kpx, "--dest", dest});
  EXPECT_EQ(join.status, 0) << join.err;
  EXPECT_EQ(join.out + join.err, "");
  EXPECT_EQ(fs::file_size(dest + "/movie.bin"), 600u * 1024);

  fs::remove(tmp / "movie002.pdf");
  const CliResult bad = RunCli({"check", kpx, "-q"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("×：movie002.pdf\n"), std::string::npos) << bad.out;
  const CliResult missing = RunCli({"split", tmp / "nonexist.bin", "-q"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nonexist.bin無法開啟"), std::string::npos) << missing.err;
  // What was asked for is still shown.
  EXPECT_NE(RunCli({"info", kpx, "-q"}).out.find("檔名: movie.bin\n"), std::string::npos);
}

// Runs plova-cli with args and sends it SIGINT as soon as `folder` holds a file (the job's first
// output is being written): its exit status, or -1 when it ended first.
int InterruptOnFirstOutput(const std::vector<std::string>& args, const std::string& folder) {
  const std::string cli = test::CliPath();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) dup2(null, fd);
    std::vector<char*> argv = {const_cast<char*>(cli.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(cli.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (!fs::is_empty(folder)) {
      kill(pid, SIGINT);
      waitpid(pid, &status, 0);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    usleep(1000);
  }
  return -1;
}

// Ctrl-C stops a split or a join after its current piece: exit 130 (128 + SIGINT), nothing of the
// run left (no piece, temporary, index or restored file), and the same command then succeeds.
TEST_F(ShellTest, InterruptExitsWith130AndCleansUp) {
  const std::string big = tmp / "big.bin";
  WriteFile(big, PatternBytes(160u << 20, 6));
  const std::string out = tmp / "out";
  const std::string back = tmp / "back";
  fs::create_directory(out);
  fs::create_directory(back);
  const std::vector<std::string> split = {"split", big, "-o", out + "/set.KPX", "-s", "8M", "-q"};
  const std::vector<std::string> join = {"join", out + "/set.KPX", "--dest", back, "-q"};
  for (const auto& [args, folder] : {std::pair{split, out}, std::pair{join, back}}) {
    SCOPED_TRACE(args[0]);
    const int status = InterruptOnFirstOutput(args, folder);
    if (status == -1) {
      ADD_FAILURE() << "it ended before any output appeared";
    } else if (status != 0) {  // 0: it ended before the interrupt reached it
      EXPECT_EQ(status, 130);
      for (const auto& entry : fs::directory_iterator(folder)) ADD_FAILURE() << "left: " << entry.path().filename();
    }
    const CliResult again = RunCli(args);
    EXPECT_EQ(again.status, 0) << again.err;
  }
  EXPECT_EQ(ReadKpxIndex(out + "/set.KPX").pieces.size(), 20u);
  EXPECT_EQ(fs::file_size(back + "/big.bin"), 160u << 20);
}

// "-" splits standard input: the index records "stdin" and now, or the name (and the time of the
// file) --name gives; the set joins back to the bytes that were piped in.
TEST_F(ShellTest, StandardInputAsTheSource) {
  fs::create_directory(tmp / "set");
  const CliResult piped = RunCli({"split", "-", "-o", tmp / "set/a.KPX", "--size", "100K", "-q"}, "", src);
  EXPECT_EQ(piped.status, 0) << piped.err;
  const KpxIndex index = ReadKpxIndex(tmp / "set/a.KPX");
  EXPECT_EQ(index.sourceName, "stdin");
  EXPECT_EQ(index.pieces.size(), 6u);
  EXPECT_NE(index.header.sourceTime, -1);
  fs::create_directory(tmp / "back");
  EXPECT_EQ(RunCli({"join", tmp / "set/a.KPX", "--dest", tmp / "back", "-q"}).status, 0);
  EXPECT_EQ(test::ReadFile(tmp / "back/stdin"), test::ReadFile(src));

  const CliResult named = RunCli({"split", "-", "-o", tmp / "set/b.KPX", "--name", src, "-q"}, "", src);
  EXPECT_EQ(named.status, 0) << named.err;
  const KpxIndex b = ReadKpxIndex(tmp / "set/b.KPX");
  EXPECT_EQ(b.sourceName, "movie.bin");
  ASSERT_EQ(RunCli({"split", src, "-q"}).status, 0);  // the file's own split records its time
  EXPECT_EQ(b.header.sourceTime, ReadKpxIndex(kpx).header.sourceTime);

  EXPECT_EQ(RunCli({"split", src, "--name", "x"}).status, 2);
  const CliResult empty = RunCli({"split", "-", "-o", tmp / "set/c.KPX"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "分割錯誤: -是空的檔案，沒有可以分割的資料\n");  // never the private copy's path
}

// Failures say why: the system's reason after the file's text, and the folder a split's index
// should go to named when it is missing (and no -y made it).
TEST_F(ShellTest, ErrorsSayWhy) {
  const CliResult missing = RunCli({"split", tmp / "nonexist.bin"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "分割錯誤: " + tmp / "nonexist.bin" + "無法開啟: 沒有這個檔案或資料夾\n");
  const CliResult noFolder = RunCli({"split", src, "-o", tmp / "no/such/x.KPX"});
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_EQ(noFolder.err, "分割錯誤: 分割已經停下來了\n資料夾 " + tmp / "no/such" +
                              " 不存在（-y 會建立它）\n");
  EXPECT_EQ(RunCli({"split", src, "-o", tmp / "no/such/x.KPX", "-y"}).status, 0);
  // A restored file that cannot be made (nothing can be made in /proc).
  const CliResult join = RunCli({"join", tmp / "no/such/x.KPX", "--dest", "/proc"});
  EXPECT_EQ(join.status, 1);
  EXPECT_EQ(join.err.rfind("結合錯誤: movie.bin沒有讀取出來: ", 0), 0u) << join.err;
}

// --json: one document on stdout, its schema versioned; reports go into it, and errors still to
// stderr for a person watching.
TEST_F(ShellTest, JsonDocuments) {
  WriteFile(src, PatternBytes(1000, 5));
  const CliResult split = RunCli({"split", src, "--size", "400", "-u", "B", "--json"});
  EXPECT_EQ(split.status, 0) << split.err;
  EXPECT_EQ(split.err, "");
  EXPECT_EQ(split.out, "{\"version\": 1, \"command\": \"split\", \"results\": [{\"path\": \"" + src +
                           "\", \"exit\": 0, \"reports\": [{\"caption\": \"分割結束\", \"text\": \"分割正常完成\\nSHA-256清單：movie.sha256\", "
                           "\"kind\": \"information\"}], \"index\": \"" + kpx + "\", \"pieces\": [{\"path\": \"" +
                           tmp / "movie000.pdf" + "\", \"size\": 400}, {\"path\": \"" + tmp / "movie001.pdf" +
                           "\", \"size\": 400}, {\"path\": \"" + tmp / "movie002.pdf" + "\", \"size\": 200}]}]}\n");

  const KpxIndex index = ReadKpxIndex(kpx);
  char crcs[3][8];
  for (int i = 0; i < 3; ++i) std::snprintf(crcs[i], sizeof crcs[i], "%u", index.pieces[i].dataCrc);
  const CliResult info = RunCli({"info", kpx, "--json"});
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out, "{\"version\": 1, \"command\": \"info\", \"results\": [{\"path\": \"" + kpx +
                          "\", \"exit\": 0, \"reports\": [], \"index\": {\"sourceName\": \"movie.bin\", "
                          "\"sourceSize\": 1000, \"pieceCount\": 3, \"comment\": \"\", \"flags\": 0, "
                          "\"setKind\": \"plain\", \"keyed\": false, \"passwordForm\": \"no record\", "
                          "\"scramble\": \"none\", \"plugin\": null, \"embeddedBytes\": null, \"pieces\": "
                          "[{\"name\": \"movie000.pdf\", \"size\": 400, \"crc\": " + crcs[0] +
                          "}, {\"name\": \"movie001.pdf\", \"size\": 400, \"crc\": " + crcs[1] +
                          "}, {\"name\": \"movie002.pdf\", \"size\": 200, \"crc\": " + crcs[2] +
                          "}], \"sourceCrc\": " + std::to_string(*index.sourceCrc) + "}}]}\n");

  fs::remove(tmp / "movie001.pdf");
  const CliResult check = RunCli({"check", kpx, tmp / "missing.KPX", "--json"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out.find("{\"version\": 1, \"command\": \"check\", \"results\": [{\"path\": \"" + kpx +
                           "\", \"exit\": 1, "),
            0u)
      << check.out;
  EXPECT_NE(check.out.find("\"pieces\": [{\"name\": \"movie000.pdf\", \"mark\": \"good\"}, {\"name\": "
                           "\"movie001.pdf\", \"mark\": \"other\"}, {\"name\": \"movie002.pdf\", \"mark\": "
                           "\"good\"}], \"counts\": {\"good\": 2, \"size\": 0, \"crc\": 0, \"other\": 1}}"),
            std::string::npos)
      << check.out;
  // The missing index: its report, and no pieces.
  EXPECT_NE(check.out.find("{\"path\": \"" + tmp / "missing.KPX" + "\", \"exit\": 1, \"reports\": [{\"caption\": "),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("\"kind\": \"error\"}], \"pieces\": [], \"counts\": null}]}\n"), std::string::npos)
      << check.out;
  EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 1);

  ASSERT_EQ(RunCli({"split", src, "--size", "400", "-u", "B", "-q"}).status, 0);
  fs::create_directory(tmp / "back");
  const CliResult join = RunCli({"join", kpx, "--dest", tmp / "back", "--json"});
  EXPECT_EQ(join.status, 0) << join.err;
  EXPECT_NE(join.out.find("\"counts\": null, \"joined\": true, \"verify\": \"verified\"}]}\n"), std::string::npos)
      << join.out;
  // A usage error is no document.
  const CliResult usage = RunCli({"check", kpx, "--json", "--depth", "9"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "");
}

// A source whose name is not UTF-8 is restored under the same bytes; a set made on Windows with a
// Big5 name is still restored under the name decoded.
TEST_F(ShellTest, SourceNamesThatAreNotUtf8) {
  const std::string latin1 = tmp / "caf\xE9\x40.txt";
  WriteFile(latin1, PatternBytes(3000, 7));
  ASSERT_EQ(RunCli({"split", latin1, "-o", kpx, "-q"}).status, 0);
  EXPECT_TRUE(IsValidUtf8(ReadKpxIndex(kpx).sourceName));
  fs::create_directory(tmp / "back");
  const CliResult join = RunCli({"join", kpx, "--dest", tmp / "back", "-q"});
  EXPECT_EQ(join.status, 0) << join.err;
  EXPECT_EQ(test::ReadFile(tmp / "back/caf\xE9\x40.txt"), test::ReadFile(latin1));
  EXPECT_NE(RunCli({"info", kpx}).out.find("caf\xEF\xBF\xBD@.txt"), std::string::npos);

  test::SetRecipe recipe;
  recipe.source = PatternBytes(2000, 8);
  recipe.sizes = {1000, 1000};
  recipe.sourceName = "\xA4\xA4.bin";  // Big5 中
  fs::create_directory(tmp / "win");
  const test::MadeSet windows = test::MakeSet(tmp / "win", recipe);
  fs::create_directory(tmp / "back2");
  const CliResult big5 = RunCli({"join", windows.indexPath, "--dest", tmp / "back2", "-q"});
  EXPECT_EQ(big5.status, 0) << big5.err;
  EXPECT_EQ(test::ReadFile(tmp / "back2/\xE4\xB8\xAD.bin"), recipe.source);
}

}  // namespace
}  // namespace plova
