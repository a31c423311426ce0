// The order of what reaches the disk: every output a job puts in place under its name is flushed
// after its last write and before the rename, and its folder is flushed after the rename, so a
// crash or power cut leaves the old file or the whole new one under that name, never an empty or
// half-written file. The fault library keeps the account of calls each job makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "FaultHarness.h"
#include "plugin/KpgFile.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::Describe;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

struct Call {
  std::string op, path, to;  // to: a rename's new name
};

// Paths as the kernel names them (the account names a descriptor by its resolved path).
std::string Normal(const std::string& path) {
  const fs::path p = fs::path(path).lexically_normal();
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
  return ((ec ? p.parent_path() : folder) / p.filename()).string();
}

std::vector<Call> ReadAccount(const std::string& file) {
  std::vector<Call> calls;
  std::istringstream in(test::ReadTextFile(file));
  for (std::string line; std::getline(in, line);) {
    Call c;
    std::istringstream fields(line);
    std::getline(fields, c.op, '\t');
    std::getline(fields, c.path, '\t');
    std::getline(fields, c.to, '\t');
    c.path = Normal(c.path);
    if (!c.to.empty()) c.to = Normal(c.to);
    calls.push_back(std::move(c));
  }
  return calls;
}

struct Account {
  std::vector<Call> calls;
  CliResult result;
};

Account RunCounted(const std::vector<std::string>& args, const std::string& prefix, const std::string& log,
                   std::vector<std::pair<std::string, std::string>> env = {}) {
  fs::remove(log);
  env.emplace_back("PLOVA_FAULT_LOG_FILE", log);
  Account account;
  account.result = test::RunWithFault(args, {"write"}, prefix, log + ".count", env).result;
  account.calls = ReadAccount(log);
  return account;
}

// Every temporary renamed into place was flushed after its last write and before the rename,
// and the folder it went to was flushed after it. Returns the names put in place.
std::vector<std::string> ExpectFlushedInOrder(const std::vector<Call>& calls) {
  std::vector<std::string> placed;
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& r = calls[i];
    if (r.op != "rename" || !test::IsTemporaryName(r.path)) continue;
    placed.push_back(fs::path(r.to).filename().string());
    bool flushed = false;
    for (size_t j = i; j-- > 0;) {
      if (calls[j].path != r.path) continue;
      if (calls[j].op == "fsync") flushed = true;
      if (calls[j].op == "write" || calls[j].op == "rename") break;
    }
    EXPECT_TRUE(flushed) << r.to << " took its name before its data was flushed";
    const std::string folder = Normal(fs::path(r.to).parent_path().string() + "/.");
    const std::string folderPath = fs::path(folder).parent_path().string();
    bool folderFlushed = false;
    for (size_t j = i + 1; j < calls.size() && !folderFlushed; ++j) {
      folderFlushed = calls[j].op == "fsync" && calls[j].path == folderPath;
    }
    EXPECT_TRUE(folderFlushed) << "the folder of " << r.to << " was not flushed after the rename";
  }
  return placed;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class FlushOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(set_);
    fs::create_directories(dest_);
    WriteFile(set_ + "/src.bin", test::PatternBytes(10000, 5));
  }

  std::vector<std::string> Run(const std::vector<std::string>& args,
                               const std::vector<std::pair<std::string, std::string>>& env = {}) {
    const Account a = RunCounted(args, work_, tmp_ / "account", env);
    EXPECT_EQ(a.result.status, 0) << Describe(a.result);
    EXPECT_FALSE(a.calls.empty()) << "the fault library kept no account";
    return ExpectFlushedInOrder(a.calls);
  }

  TempDir tmp_;
  const std::string work_ = tmp_ / "work";
  const std::string set_ = work_ + "/set";
  const std::string dest_ = work_ + "/dest";
  const std::string index_ = set_ + "/set.KPX";
};

TEST_F(FlushOrder, EveryOutputOfTheJobsIsFlushedBeforeItsNameAndItsFolderAfter) {
  const bool par2 = std::system("command -v par2 >/dev/null") == 0;
  std::vector<std::string> split = {"split", set_ + "/src.bin", "-o", index_, "-s", "3000", "-u", "B",
                                    "--crc-list", "--html", "-q"};
  if (par2) split.insert(split.end(), {"--recovery", "50"});
  {
    SCOPED_TRACE("split");
    const std::vector<std::string> placed = Run(split);
    for (const char* name : {"set.KPX", "set000.pdf", "set003.pdf", "set.sha256", "set.crc"}) {
      EXPECT_TRUE(Has(placed, name)) << name << " was not put in place through a temporary";
    }
    if (par2) {
      EXPECT_TRUE(Has(placed, "set.par2")) << "the recovery files were not put in place through temporaries";
    }
  }
  fs::remove(set_ + "/src.bin");
  {
    SCOPED_TRACE("join");
    EXPECT_TRUE(Has(Run({"join", index_, "--dest", dest_, "-q"}), "src.bin"));
  }
  {
    SCOPED_TRACE("check with a saved report");
    EXPECT_TRUE(Has(Run({"check", index_, "--save-report", work_ + "/report.LOG", "-q"}), "report.LOG"));
  }
  {
    SCOPED_TRACE("re-split");
    fs::remove(set_ + "/set001.pdf");
    EXPECT_TRUE(Has(Run({"resplit", index_, dest_ + "/src.bin", "--pieces", "2", "-q"}), "set001.pdf"));
  }
  {
    SCOPED_TRACE("plugin make");
    fs::create_directories(work_ + "/pics");
    fs::create_directories(work_ + "/data");  // named only when it is there
    WriteFile(work_ + "/pics/a.png", test::PatternBytes(300, 7));
    EXPECT_TRUE(Has(Run({"plugin", "make", "flat", work_ + "/pics", "--comment", "c", "-q"},
                        {{"PLOVA_DATA_DIR", work_ + "/data"}}),
                    "flat.KPG"));
  }
  if (par2) {
    SCOPED_TRACE("repair");
    fs::remove(set_ + "/set002.pdf");
    Run({"repair", index_, "-q"});
    EXPECT_TRUE(fs::exists(set_ + "/set002.pdf"));
  }
}

// A failed write of either list ends the split as a failure, and the list does not take its name.
// The account tells which of the split's writes go to each list, and each of them is failed.
TEST_F(FlushOrder, AFailedWriteOfTheSha256ListOrTheCrcListIsAFailure) {
  const std::vector<std::string> split = {"split",         set_ + "/src.bin", "-o", index_, "-s", "3000", "-u",
                                          "B",             "--crc-list",      "-q"};
  const Account a = RunCounted(split, work_, tmp_ / "account");
  ASSERT_EQ(a.result.status, 0) << Describe(a.result);
  for (const char* list : {"set.sha256", "set.crc"}) {
    SCOPED_TRACE(list);
    std::vector<size_t> nths;  // the write calls that go to this list's temporary
    size_t n = 0;
    std::string temp;
    for (const Call& c : a.calls) {
      if (c.op == "rename" && fs::path(c.to).filename() == list) temp = c.path;
    }
    ASSERT_FALSE(temp.empty());
    for (const Call& c : a.calls) {
      if (c.op != "write") continue;
      ++n;
      if (c.path == temp) nths.push_back(n);
    }
    ASSERT_FALSE(nths.empty()) << "no write of the list passed through the library";
    for (const size_t nth : nths) {
      fs::remove_all(set_);
      fs::create_directories(set_);
      WriteFile(set_ + "/src.bin", test::PatternBytes(10000, 5));
      const test::FaultedRun run = test::RunWithFault(split, {"write", nth, "EIO"}, work_, tmp_ / "count");
      ASSERT_TRUE(run.hit);
      EXPECT_NE(run.result.status, 0) << "a failed write of " << list << " was reported as success\n"
                                      << Describe(run.result);
      EXPECT_FALSE(fs::exists(set_ + "/" + list)) << "a list whose write failed took its name";
      // The failed write was the list's, not a piece's: the pieces were written before it.
      for (const char* piece : {"set000.pdf", "set001.pdf", "set002.pdf", "set003.pdf"}) {
        EXPECT_TRUE(fs::exists(set_ + "/" + piece)) << piece;
      }
    }
  }
}

}  // namespace
}  // namespace plova
