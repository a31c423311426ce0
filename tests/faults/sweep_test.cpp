// Every job over a small set, with the 1st, 2nd, ... call of one kind of file operation failed in
// turn until the job makes no more such calls. After each run: a reported success is a correct
// result, nothing read is changed, no final name holds a half-written file, no temporary stays.
// The jobs with outputs of their own (repair, re-split, plugins, reports, URL lists) are held to
// what a fault-free run of the same job leaves: every file is as it was before or as that run
// leaves it, none is lost, and success means all of it is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FaultHarness.h"
#include "plugin/KpgFile.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::Describe;
using test::Fault;
using test::FaultedRun;
using test::Joined;
using test::ReadBytes;
using test::RunCli;
using test::Snapshot;
using test::TempDir;
using test::Tree;
using test::WriteFile;

enum class Job {
  Split,
  Check,
  CheckDeleteBad,
  Join,
  JoinOverOld,
  JoinDeleteAfter,
  Delete,
  DeleteToTrash,
  ExtractHeaders,
  // Judged against a fault-free run of the same command (see CheckAgainstFaultFree).
  Repair,
  ReSplit,
  PluginMake,
  PluginExtract,
  SaveReport,
  Urls,
};

struct Scenario {
  const char* name;
  Job job;
  std::vector<std::string> options;    // for the faulted command
  std::vector<std::string> splitWith;  // how the set is made (split: the options under test)
  size_t sourceBytes = 10000;
  std::vector<std::string> sizes = {"-s", "3000", "-u", "B"};  // four pieces of 10000 bytes
  // After the first 32 calls, only every stride-th is failed: par2 reads and writes in small
  // blocks, hundreds of calls of one kind alike.
  unsigned long stride = 1;
};

const Scenario kScenarios[] = {
    {"SplitPlain", Job::Split, {}, {"--crc-list", "--html"}},
    {"SplitScrambled", Job::Split, {}, {"--scramble"}},
    {"SplitEmbedded", Job::Split, {}, {"--embed", "--crc-list"}},
    // Pieces above the 1 MiB chunk, so that every piece takes more than one write.
    {"SplitChunked", Job::Split, {}, {"--chunked"}, (3 << 20) + 1000, {"-s", "1100", "-u", "K"}},
    {"Check", Job::Check, {"--depth", "all"}, {}},
    {"CheckDeleteBad", Job::CheckDeleteBad, {"--delete-bad", "-y"}, {}},
    {"Join", Job::Join, {}, {}},
    {"JoinScrambledOverOldFile", Job::JoinOverOld, {"-y"}, {"--scramble"}},
    {"JoinEmbedded", Job::Join, {}, {"--embed"}},
    // Pieces of 1 MiB and more are read on a thread of their own while the join writes.
    {"JoinReadAhead", Job::Join, {}, {"--scramble"}, (3 << 20) + 1000, {"-s", "1100", "-u", "K"}},
    {"JoinDeleteAfter", Job::JoinDeleteAfter, {"--delete-after"}, {}},
    {"Delete", Job::Delete, {"-y"}, {}},
    {"DeleteToTrash", Job::DeleteToTrash, {"--trash", "-y"}, {}},
    // Disguised sets: every piece begins with a picture of the plugin in the data folder.
    {"SplitDisguised",
     Job::Split,
     {},
     {"--plugin", "pics", "--plugin-order", "cycle", "--ext", "*.pdf", "--crc-list", "--embed"}},
    {"JoinDisguisedScrambled",
     Job::Join,
     {},
     {"--plugin", "pics", "--plugin-order", "cycle", "--ext", "*.pdf", "--scramble"}},
    {"ExtractHeaders",
     Job::ExtractHeaders,
     {"--extract-headers"},
     {"--plugin", "pics", "--plugin-order", "cycle", "--ext", "*.pdf"}},
    // The lists and recovery files: written by the split (par2 runs under the same faults), read
    // by the check.
    {"SplitWithSha256List", Job::Split, {}, {"--sha256-list", "--crc-list"}},
    // Few recovery blocks: par2 makes a write call for each.
    {"SplitWithRecovery", Job::Split, {}, {"--recovery", "5"}},
    {"CheckWithSha256List", Job::Check, {}, {"--sha256-list"}},
    {"CheckWithRecovery", Job::Check, {}, {"--recovery", "50"}},
    // A damaged piece repaired from the recovery files.
    {"Repair", Job::Repair, {"-y"}, {"--recovery", "50"}, 10000, {"-s", "3000", "-u", "B"}, 9},
    {"ReSplitLostPiece", Job::ReSplit, {"--pieces", "2"}, {"--scramble"}},
    {"PluginMake", Job::PluginMake, {}, {}},
    {"PluginExtract", Job::PluginExtract, {}, {}},
    {"CheckSaveReport", Job::SaveReport, {}, {}},
    {"Urls", Job::Urls, {}, {}},
};

// The pictures of the plugin "pics"; both fit the scenarios' 3000-byte pieces.
const std::vector<KpgEntry> kPictures = {{"png", test::PatternBytes(500, 41)},
                                         {"gif", test::PatternBytes(700, 42)}};

struct OpCase {
  const char* name;
  Fault fault;
};

const OpCase kOps[] = {
    {"Open", {"open"}},     {"Read", {"read"}},
    {"Write", {"write"}},   {"DiskFull", {"write", 0, "ENOSPC", true}},
    {"Close", {"close"}},   {"Fsync", {"fsync"}},
    {"Rename", {"rename"}}, {"Unlink", {"unlink"}},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }
void PrintTo(const OpCase& o, std::ostream* os) { *os << o.name; }

// No job of this size makes more calls of one kind; a sweep that gets here is stuck.
constexpr unsigned long kMaxCalls = 400;

const std::string kSource = "src.bin";
const std::string kDamaged = "set001.pdf";

class FaultSweep : public ::testing::TestWithParam<std::tuple<Scenario, OpCase>> {
 protected:
  void SetUp() override {
    // The plugin lives outside the faulted folder: only the job's own files fail.
    fs::create_directories(tmp_ / "data/PLUGINS");
    ASSERT_TRUE(WritePluginFile(tmp_ / "data/PLUGINS/pics.KPG", "sweep", kPictures).ok());
    setenv("PLOVA_DATA_DIR", (tmp_ / "data").c_str(), 1);
    source_ = test::PatternBytes(scenario().sourceBytes, 11);
    old_ = test::PatternBytes(5000, 99);
    // The set as a fault-free split makes it: the reference for a split, the input otherwise.
    fs::create_directories(golden_);
    WriteFile(golden_ + "/" + kSource, source_);
    std::vector<std::string> args = {"split", golden_ + "/" + kSource, "-o", golden_ + "/set.KPX", "-q"};
    args.insert(args.end(), scenario().sizes.begin(), scenario().sizes.end());
    args.insert(args.end(), scenario().splitWith.begin(), scenario().splitWith.end());
    const CliResult made = RunCli(args);
    ASSERT_EQ(made.status, 0) << Describe(made);
    fs::remove(golden_ + "/" + kSource);
    reference_ = Snapshot(golden_);
    for (const auto& [name, bytes] : reference_) {
      if (name.ends_with(".pdf")) pieces_.push_back(name);
    }
    ASSERT_GE(pieces_.size(), 3u);
    // An embedded index rides in the last piece, which then stands for the set.
    setName_ = reference_.count("set.KPX") ? "set.KPX" : pieces_.back();
    if (scenario().job == Job::CheckDeleteBad || scenario().job == Job::Repair) {
      std::vector<uint8_t>& bad = reference_[kDamaged];
      bad[100] ^= 0x55;
      WriteFile(golden_ + "/" + kDamaged, bad);
    }
  }

  const Scenario& scenario() const { return std::get<0>(GetParam()); }
  const OpCase& op() const { return std::get<1>(GetParam()); }

  // A fresh copy of the job's input in work_.
  void Prepare() {
    fs::remove_all(work_);
    fs::create_directories(set_);
    fs::create_directories(dest_);
    if (scenario().job == Job::Split) {
      WriteFile(work_ + "/" + kSource, source_);
    } else {
      test::CopyTree(golden_, set_);
    }
    if (scenario().job == Job::JoinOverOld) WriteFile(dest_ + "/" + kSource, old_);
    switch (scenario().job) {
      case Job::ReSplit:
        WriteFile(work_ + "/" + kSource, source_);
        fs::remove(set_ + "/set001.pdf");
        break;
      case Job::PluginMake:
        fs::create_directories(work_ + "/data");
        fs::create_directories(work_ + "/pics/sub");
        WriteFile(work_ + "/pics/a.png", kPictures[0].data);
        WriteFile(work_ + "/pics/sub/b.gif", kPictures[1].data);
        break;
      case Job::Urls:
        WriteFile(work_ + "/report.LOG", std::string("×：set001.pdf\r\n○：set000.pdf\r\n▲：set003.pdf\r\n====\r\n"));
        WriteFile(work_ + "/all.txt", std::string("http://h/set000.pdf\nhttp://h/set001.pdf\nhttp://h/x/set001.pdf\n"));
        break;
      default:
        break;
    }
  }

  std::vector<std::string> Command() const {
    std::vector<std::string> args;
    switch (scenario().job) {
      case Job::Split:
        args = {"split", work_ + "/" + kSource, "-o", set_ + "/set.KPX"};
        args.insert(args.end(), scenario().sizes.begin(), scenario().sizes.end());
        args.insert(args.end(), scenario().splitWith.begin(), scenario().splitWith.end());
        return args;
      case Job::Check:
      case Job::CheckDeleteBad:
        args = {"check", set_ + "/" + setName_};
        break;
      case Job::Join:
      case Job::JoinOverOld:
      case Job::JoinDeleteAfter:
      case Job::ExtractHeaders:
        args = {"join", set_ + "/" + setName_, "--dest", dest_};
        break;
      case Job::Delete:
      case Job::DeleteToTrash:
        args = {"delete", set_ + "/" + setName_};
        break;
      case Job::Repair:
        args = {"repair", set_ + "/" + setName_};
        break;
      case Job::ReSplit:
        args = {"resplit", set_ + "/" + setName_, work_ + "/" + kSource};
        break;
      case Job::PluginMake:
        args = {"plugin", "make", "made", work_ + "/pics", "--comment", "sweep"};
        break;
      case Job::PluginExtract:
        args = {"plugin", "extract", "pics", "--dest", dest_};
        break;
      case Job::SaveReport:
        args = {"check", set_ + "/" + setName_, "--save-report", work_ + "/report.LOG"};
        break;
      case Job::Urls:
        args = {"urls", work_ + "/report.LOG", work_ + "/all.txt", work_ + "/out.LST"};
        break;
    }
    args.insert(args.end(), scenario().options.begin(), scenario().options.end());
    return args;
  }

  // The environment of every run of the job: the trash and the data folder inside the watched
  // folder where the job writes there.
  std::vector<std::pair<std::string, std::string>> Env() const {
    if (scenario().job == Job::DeleteToTrash) return {{"XDG_DATA_HOME", work_ + "/xdg"}, {"HOME", work_}};
    if (scenario().job == Job::PluginMake) return {{"PLOVA_DATA_DIR", work_ + "/data"}};
    return {};
  }

  // What a fault-free run of the job leaves, from a fresh copy of its input.
  void RunFaultFree() {
    Prepare();
    const CliResult clean = test::RunWithFault(Command(), {"write"}, work_, countFile_, Env()).result;
    ASSERT_EQ(clean.status, 0) << "the job fails without any fault\n" << Describe(clean);
    faultFree_ = Snapshot(work_);
    ASSERT_TRUE(test::Temporaries(work_).empty());
  }

  // Every file is as it was before or as the fault-free run leaves it (never a third, half
  // written, form); a file that goes is one that run removes too, or one whose bytes are kept
  // elsewhere (par2 keeps a damaged file as "name.1"); success means the fault-free result.
  void CheckAgainstFaultFree(const CliResult& r, const Tree& before, const Tree& after) {
    for (const auto& [name, bytes] : after) {
      if (test::IsTemporaryName(name)) continue;
      // par2 repairs a damaged piece in place, its damaged copy kept as "name.1": a failed
      // repair may leave another damaged form under the name of the piece that was bad already.
      if (scenario().job == Job::Repair && r.status != 0 && name == "set/" + kDamaged) continue;
      // A report shows the check as it went: under faults another one than without.
      if (scenario().job == Job::SaveReport && name == "report.LOG") {
        std::string whole;
        for (const char c : r.out) whole += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), whole) << "the saved report is not the whole report";
        // A list the fault kept from being read leaves the pieces to their CRCs, and the report
        // ends saying so.
        if (r.status == 0) {
          const std::string saved(bytes.begin(), bytes.end());
          const std::vector<uint8_t>& clean = faultFree_.at(name);
          const size_t notice = saved.rfind("\r\n沒有使用SHA-256清單：");
          EXPECT_TRUE(bytes == clean || (notice != std::string::npos &&
                                         saved.substr(0, notice + 2) == std::string(clean.begin(), clean.end())));
        }
        continue;
      }
      const auto was = before.find(name);
      const auto clean = faultFree_.find(name);
      const bool asBefore = was != before.end() && was->second == bytes;
      const bool asFaultFree = clean != faultFree_.end() && clean->second == bytes;
      EXPECT_TRUE(asBefore || asFaultFree) << name << " is neither as it was nor as the job makes it ("
                                           << bytes.size() << " bytes)";
    }
    for (const auto& [name, bytes] : before) {
      if (after.count(name) || !faultFree_.count(name)) continue;
      const bool kept = std::any_of(after.begin(), after.end(), [&](const auto& e) { return e.second == bytes; });
      EXPECT_TRUE(kept) << name << " was lost";
    }
    if (r.status != 0) return;
    for (const auto& [name, bytes] : faultFree_) {
      if (scenario().job == Job::SaveReport && name == "report.LOG") continue;  // compared above
      const auto now = after.find(name);
      EXPECT_TRUE(now != after.end() && now->second == bytes)
          << "success reported, but " << name << " is not as the job makes it";
    }
  }

  // The set in folder is whole: a fault-free check finds every piece good and a join gives the
  // source back.
  void ExpectGoodSet(const std::string& folder) {
    const CliResult check = RunCli({"check", folder + "/" + setName_});
    EXPECT_EQ(check.status, 0) << "the set left by a successful split does not check good\n"
                               << Describe(check);
    const std::string verify = tmp_ / "verify";
    fs::remove_all(verify);
    fs::create_directories(verify);
    const CliResult join = RunCli({"join", folder + "/" + setName_, "--dest", verify});
    EXPECT_EQ(join.status, 0) << Describe(join);
    EXPECT_TRUE(ReadBytes(verify + "/" + kSource) == source_)
        << "the set left by a successful split does not join back to the source";
  }

  void CheckSplit(const CliResult& r, const Tree& after) {
    EXPECT_TRUE(after.count(kSource) && after.at(kSource) == source_) << "the source was changed";
    for (const auto& [name, bytes] : after) {
      if (name == kSource || test::IsTemporaryName(name)) continue;
      const std::string inSet = name.substr(std::string("set/").size());
      const auto ref = reference_.find(inSet);
      if (ref == reference_.end()) {
        ADD_FAILURE() << name << " is not an output of a fault-free split";
      } else {
        EXPECT_EQ(bytes.size(), ref->second.size()) << name << " is under its final name but not complete"
                                                    << (r.status == 0 ? ", and success was reported" : "");
      }
    }
    if (r.status != 0) return;
    for (const auto& [name, bytes] : reference_) {
      EXPECT_TRUE(after.count("set/" + name)) << "success reported, but " << name << " is missing";
    }
    ExpectGoodSet(set_);
  }

  // Files of the set as they were before the run; pieces listed in mayGo may also be absent.
  void ExpectSetKept(const Tree& before, const Tree& after, const std::vector<std::string>& mayGo) {
    for (const auto& [name, bytes] : before) {
      if (name.rfind("set/", 0) != 0) continue;
      const auto now = after.find(name);
      const bool gone = now == after.end();
      if (gone && std::find(mayGo.begin(), mayGo.end(), name) != mayGo.end()) continue;
      EXPECT_FALSE(gone) << name << " was deleted";
      if (!gone) {
        EXPECT_TRUE(now->second == bytes) << name << " was changed";
      }
    }
    for (const auto& [name, bytes] : after) {
      if (name.rfind("set/", 0) == 0 && !before.count(name) && !test::IsTemporaryName(name))
        ADD_FAILURE() << name << " appeared in the set's folder";
    }
  }

  std::vector<std::string> PiecePaths() const {
    std::vector<std::string> paths;
    for (const std::string& p : pieces_) paths.push_back("set/" + p);
    return paths;
  }

  // Each header file in the destination is a whole picture; success means every picture is there.
  void CheckHeaders(const CliResult& r, const Tree& after) {
    for (const auto& [name, bytes] : after) {
      if (name.rfind("dest/", 0) != 0 || test::IsTemporaryName(name)) continue;
      const bool whole = std::any_of(kPictures.begin(), kPictures.end(), [&](const KpgEntry& e) {
        return name == "dest/__pics_0000" + std::to_string(&e - kPictures.data()) + ".pdf" && bytes == e.data;
      });
      EXPECT_TRUE(whole) << name << " is not a whole picture under its name";
    }
    if (r.status != 0) return;
    for (size_t i = 0; i < kPictures.size(); ++i) {
      const std::string name = "dest/__pics_0000" + std::to_string(i) + ".pdf";
      EXPECT_TRUE(after.count(name)) << "success reported, but " << name << " is missing";
    }
  }

  // The restored file: absent, or whole, or (over an old file) the old file untouched.
  void CheckRestored(const CliResult& r, const Tree& after, const std::vector<uint8_t>* oldFile) {
    const auto restored = after.find("dest/" + kSource);
    if (r.status == 0) {
      EXPECT_TRUE(restored != after.end() && restored->second == source_)
          << "success reported, but the restored file is not the source";
    } else if (restored != after.end() && restored->second != source_) {
      if (oldFile) {
        EXPECT_TRUE(restored->second == *oldFile)
            << "the failed join left " << restored->second.size() << " bytes in place of the old file";
      } else {
        ADD_FAILURE() << "the failed join left a partial restored file of " << restored->second.size()
                      << " bytes";
      }
    } else if (restored == after.end() && oldFile) {
      ADD_FAILURE() << "the failed join removed the old file of the restored name";
    }
    for (const auto& [name, bytes] : after) {
      if (name.rfind("dest/", 0) == 0 && name != "dest/" + kSource && !test::IsTemporaryName(name))
        ADD_FAILURE() << name << " appeared in the destination";
    }
  }

  void CheckRun(const FaultedRun& run, const Tree& before) {
    const CliResult& r = run.result;
    ASSERT_LT(r.status, 128) << "plova-cli crashed\n" << Describe(r);
    // A sanitizer's exit status would pass for a reported failure and hide what happened.
    ASSERT_EQ(r.err.find("Sanitizer"), std::string::npos) << Describe(r);
    ASSERT_EQ(r.err.find("runtime error:"), std::string::npos) << Describe(r);
    const Tree after = Snapshot(work_);
    std::vector<std::string> temps = test::Temporaries(work_);
    // A temporary whose own removal was the failed call stays: only an empty one (a lock) may.
    if (op().fault.op == "unlink") {
      std::erase_if(temps, [&](const std::string& t) { return after.count(t) && after.at(t).empty(); });
    }
    EXPECT_TRUE(temps.empty()) << "temporaries left: " << Joined(temps);
    switch (scenario().job) {
      case Job::Split:
        CheckSplit(r, after);
        break;
      case Job::Check:
        ExpectSetKept(before, after, {});
        break;
      case Job::CheckDeleteBad:
        ExpectSetKept(before, after, {"set/" + kDamaged});
        EXPECT_NE(r.status, 0) << "a set with a damaged piece was reported good";
        break;
      case Job::Join:
        ExpectSetKept(before, after, {});
        CheckRestored(r, after, nullptr);
        break;
      case Job::JoinOverOld:
        ExpectSetKept(before, after, {});
        CheckRestored(r, after, &old_);
        break;
      case Job::JoinDeleteAfter: {
        const auto restored = after.find("dest/" + kSource);
        const bool joined = restored != after.end() && restored->second == source_;
        // Pieces may go only once the source is back.
        ExpectSetKept(before, after, joined ? PiecePaths() : std::vector<std::string>{});
        CheckRestored(r, after, nullptr);
        if (r.status == 0) {
          for (const std::string& p : PiecePaths())
            EXPECT_FALSE(after.count(p)) << "success reported, but " << p << " is still there";
        }
        break;
      }
      case Job::ExtractHeaders:
        ExpectSetKept(before, after, {});
        CheckHeaders(r, after);
        break;
      case Job::Repair:
      case Job::ReSplit:
      case Job::PluginMake:
      case Job::PluginExtract:
      case Job::SaveReport:
      case Job::Urls:
        CheckAgainstFaultFree(r, before, after);
        break;
      case Job::Delete:
      case Job::DeleteToTrash: {
        ExpectSetKept(before, after, PiecePaths());
        for (const std::string& p : PiecePaths()) {
          if (after.count(p)) {
            EXPECT_NE(r.status, 0) << "success reported, but " << p << " is still there";
            continue;
          }
          if (scenario().job != Job::DeleteToTrash) continue;
          // Moved to the trash, not lost: its bytes are among the trashed files.
          const std::vector<uint8_t>& bytes = before.at(p);
          const bool inTrash = std::any_of(after.begin(), after.end(), [&](const auto& entry) {
            return entry.first.rfind("xdg/Trash/files/", 0) == 0 && entry.second == bytes;
          });
          EXPECT_TRUE(inTrash) << p << " left the set's folder but is not in the trash";
        }
        break;
      }
    }
  }

  TempDir tmp_;
  const std::string golden_ = tmp_ / "golden";
  const std::string work_ = tmp_ / "work";
  const std::string set_ = work_ + "/set";
  const std::string dest_ = work_ + "/dest";
  const std::string countFile_ = tmp_ / "count";
  std::vector<uint8_t> source_;
  std::vector<uint8_t> old_;
  Tree reference_;                   // the set's folder after a fault-free split
  Tree faultFree_;                   // the work folder after a fault-free run of the job
  std::vector<std::string> pieces_;  // piece names, in order
  std::string setName_;
};

TEST_P(FaultSweep, EveryFailedCallLeavesGoodFilesAndAnHonestStatus) {
  const std::vector<std::pair<std::string, std::string>> env = Env();
  if (scenario().job >= Job::Repair) {
    ASSERT_NO_FATAL_FAILURE(RunFaultFree());
  }
  unsigned long n = 1;
  for (; n <= kMaxCalls * scenario().stride; n += n < 32 ? 1 : scenario().stride) {
    Prepare();
    const Tree before = Snapshot(work_);
    Fault fault = op().fault;
    fault.n = n;
    const FaultedRun run = test::RunWithFault(Command(), fault, work_, countFile_, env);
    ASSERT_TRUE(run.loaded) << "the fault library was not loaded into plova-cli";
    if (!run.hit) break;  // the job makes fewer calls of this kind: the sweep is through
    SCOPED_TRACE("call " + std::to_string(n) + " of kind " + fault.op + " failed (" + fault.err + ")\n" +
                 Describe(run.result));
    CheckRun(run, before);
  }
  EXPECT_LE(n, kMaxCalls * scenario().stride) << "the sweep never ran out of calls";
  RecordProperty("faulted_calls", static_cast<int>(n - 1));
}

// The sweep passes trivially if the library stops seeing the calls (a job moved to another way
// of writing, say): a split must show every kind it cannot do without, and only under the prefix.
TEST(FaultShim, SeesASplitsCallsUnderThePrefixOnly) {
  TempDir tmp;
  fs::create_directories(tmp / "work/out");
  fs::create_directories(tmp / "elsewhere");
  WriteFile(tmp / "work/src.bin", test::PatternBytes(10000, 2));
  const std::vector<std::string> split = {
      "split", tmp / "work/src.bin", "-o", tmp / "work/out/set.KPX", "-s", "3000", "-u", "B"};
  for (const char* op : {"open", "read", "write", "close", "fsync", "rename"}) {
    SCOPED_TRACE(op);
    const FaultedRun counted = test::RunWithFault(split, {op}, tmp / "work", tmp / "count");
    EXPECT_EQ(counted.result.status, 0) << Describe(counted.result);
    EXPECT_TRUE(counted.loaded);
    EXPECT_GT(counted.seen, 0u);
    EXPECT_FALSE(counted.hit);
    EXPECT_EQ(test::RunWithFault(split, {op, 1}, tmp / "elsewhere", tmp / "count").seen, 0u);
  }
  // And a failed call is one the job notices.
  const FaultedRun failed = test::RunWithFault(split, {"write", 1, "ENOSPC"}, tmp / "work", tmp / "count");
  EXPECT_TRUE(failed.hit);
  EXPECT_EQ(failed.result.status, 1) << Describe(failed.result);
}

std::string Name(const ::testing::TestParamInfo<std::tuple<Scenario, OpCase>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Jobs, FaultSweep,
                         ::testing::Combine(::testing::ValuesIn(kScenarios), ::testing::ValuesIn(kOps)),
                         Name);

}  // namespace
}  // namespace plova
