// A job whose output cannot be written, flushed or put in place, whose input cannot be read, or
// whose pieces cannot be deleted says why in the user's language: the system's reason follows the
// message that names the file, and the job is a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "FaultHarness.h"
#include "plugin/KpgFile.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::Describe;
using test::Fault;
using test::RunCli;
using test::TempDir;
using test::WriteFile;

// The kinds of call a job is faulted in.
enum Calls { Writes = 1, Reads = 2, Deletes = 4 };

struct Job {
  const char* name;
  int calls;
  // The command, given the work folder (the faulted one), which holds the made set in set/ and
  // the same set without its second piece in lost/.
  std::vector<std::string> (*command)(const std::string& work);
};

const Job kJobs[] = {
    {"split", Writes | Reads, [](const std::string& w) -> std::vector<std::string> {
       return {"split", w + "/src.bin", "-o", w + "/set.KPX", "-s", "3000", "-u", "B", "--crc-list", "--html"};
     }},
    {"index only", Writes, [](const std::string& w) -> std::vector<std::string> {
       return {"split", w + "/src.bin", "-o", w + "/set.KPX", "--index-only"};
     }},
    {"join", Writes | Reads, [](const std::string& w) -> std::vector<std::string> {
       return {"join", w + "/set/set.KPX", "--dest", w + "/dest"};
     }},
    {"saved report", Writes | Reads, [](const std::string& w) -> std::vector<std::string> {
       return {"check", w + "/set/set.KPX", "--save-report", w + "/report.LOG"};
     }},
    {"re-split", Writes, [](const std::string& w) -> std::vector<std::string> {
       return {"resplit", w + "/lost/set.KPX", w + "/src.bin", "--pieces", "2"};
     }},
    {"plugin make", Writes | Reads, [](const std::string& w) -> std::vector<std::string> {
       return {"plugin", "make", "made", w + "/pics", "--comment", "c"};
     }},
    {"plugin extract", Writes, [](const std::string& w) -> std::vector<std::string> {
       return {"plugin", "extract", "pics", "--dest", w + "/dest"};
     }},
    {"delete", Deletes, [](const std::string& w) -> std::vector<std::string> {
       return {"delete", w + "/set/set.KPX", "-y"};
     }},
};

struct FaultCase {
  Fault fault;
  const char* english;
  const char* chinese;
};

const FaultCase kWriteFaults[] = {
    {{"write", 1, "ENOSPC", true}, "No space left on device", "磁碟空間不足"},
    {{"rename", 1, "18"}, "Invalid cross-device link", "不能跨檔案系統移動"},  // EXDEV
    {{"rename", 1, "EACCES"}, "Permission denied", "沒有存取權限"},
    {{"fsync", 1, "EIO"}, "Input/output error", "輸入輸出錯誤"},
};

// Of the source, the index, a picture.
const FaultCase kReadFault = {{"read", 1, "EIO", true}, "Input/output error", "輸入輸出錯誤"};
const FaultCase kDeleteFault = {{"unlink", 1, "EACCES", true}, "Permission denied", "沒有存取權限"};

struct Locale {
  const char* name;
  bool english;
};

TEST(FailureReason, AFailedCallSaysWhyInTheUsersLanguage) {
  TempDir tmp;
  const std::vector<uint8_t> source = test::PatternBytes(10000, 5);
  const std::string set = tmp / "set";
  fs::create_directories(set);
  WriteFile(set + "/src.bin", source);
  const CliResult made = RunCli({"split", set + "/src.bin", "-o", set + "/set.KPX", "-s", "3000", "-u", "B", "-q"});
  ASSERT_EQ(made.status, 0) << Describe(made);
  fs::create_directories(tmp / "data/PLUGINS");
  ASSERT_TRUE(WritePluginFile(tmp / "data/PLUGINS/pics.KPG", "c", {{"png", test::PatternBytes(500, 6)}}).ok());
  const std::string work = tmp / "work";
  for (const Job& job : kJobs) {
    std::vector<FaultCase> faults;
    if (job.calls & Writes) faults.assign(std::begin(kWriteFaults), std::end(kWriteFaults));
    if (job.calls & Reads) faults.push_back(kReadFault);
    if (job.calls & Deletes) faults.push_back(kDeleteFault);
    for (const FaultCase& f : faults) {
      for (const Locale locale : {Locale{"en_US.UTF-8", true}, Locale{"zh_TW.UTF-8", false}}) {
        SCOPED_TRACE(std::string(job.name) + ", " + f.fault.op + " failed with " + f.fault.err + ", " + locale.name);
        fs::remove_all(work);
        fs::create_directories(work + "/pics");
        fs::create_directories(work + "/dest");
        test::CopyTree(tmp / "data", work + "/data");
        WriteFile(work + "/src.bin", source);
        WriteFile(work + "/pics/a.png", test::PatternBytes(400, 7));
        test::CopyTree(set, work + "/set");
        test::CopyTree(set, work + "/lost");
        fs::remove(work + "/lost/set001.pdf");
        std::vector<std::pair<std::string, std::string>> env = {{"PLOVA_DATA_DIR", work + "/data"}};
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) env.emplace_back(variable, locale.name);
        const test::FaultedRun run = test::RunWithFault(job.command(work), f.fault, work, tmp / "count", env);
        ASSERT_TRUE(run.loaded);
        ASSERT_TRUE(run.hit) << "the job made no call of that kind\n" << Describe(run.result);
        const CliResult& r = run.result;
        EXPECT_EQ(r.status, 1) << Describe(r);
        const char* reason = locale.english ? f.english : f.chinese;
        const char* other = locale.english ? f.chinese : f.english;
        EXPECT_NE(r.err.find(std::string(": ") + reason), std::string::npos) << Describe(r);
        EXPECT_EQ((r.out + r.err).find(other), std::string::npos) << Describe(r);
        // Said once, on the line that names the failure.
        EXPECT_EQ(r.err.find(reason), r.err.rfind(reason)) << Describe(r);
      }
    }
  }
}

// The restored file read back for the SHA-256 list's check: a read that fails is told as such,
// never as a file that does not match.
TEST(FailureReason, ARestoredFileThatCannotBeReadBackIsNoMismatch) {
  TempDir tmp;
  const std::string set = tmp / "set";
  fs::create_directories(set);
  WriteFile(set + "/src.bin", test::PatternBytes(10000, 5));
  const CliResult made = RunCli({"split", set + "/src.bin", "-o", set + "/set.KPX", "-s", "3000", "-u", "B", "-q"});
  ASSERT_EQ(made.status, 0) << Describe(made);
  ASSERT_TRUE(fs::exists(set + "/set.sha256"));
  const std::string dest = tmp / "dest";
  for (const auto& [locale, said] :
       {std::pair{"en_US.UTF-8", "Cannot read the restored file back to check it against the SHA-256 list: "
                                 "Input/output error"},
        std::pair{"zh_TW.UTF-8", "復原的檔案無法讀取，沒辦法和SHA-256清單比對: 輸入輸出錯誤"}}) {
    SCOPED_TRACE(locale);
    fs::remove_all(dest);
    fs::create_directories(dest);
    std::vector<std::pair<std::string, std::string>> env;
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) env.emplace_back(variable, locale);
    // Only the restored file is read under dest.
    const test::FaultedRun run =
        test::RunWithFault({"join", set + "/set.KPX", "--dest", dest}, {"read", 1, "EIO", true}, dest, tmp / "count", env);
    ASSERT_TRUE(run.hit);
    EXPECT_EQ(run.result.status, 1) << Describe(run.result);
    EXPECT_NE(run.result.err.find(said), std::string::npos) << Describe(run.result);
    EXPECT_FALSE(fs::exists(dest + "/src.bin"));
  }
}

}  // namespace
}  // namespace plova
