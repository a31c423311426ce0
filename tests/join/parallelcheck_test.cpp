// The check reads pieces ahead on worker threads: whatever the number of workers, everything it
// reports, shows, asks and deletes is what the check reading one piece after the other gives.
#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "JoinFixture.h"
#include "format/Sha256List.h"
#include "support/CrcCollision.h"

namespace plova::test {
namespace {

namespace fs = std::filesystem;

// Everything a check leaves behind that a user or the console can see.
struct CheckOutcome {
  Lines lines;
  std::vector<std::string> reports;
  std::vector<std::string> progress;
  std::vector<Amount> amounts;
  std::vector<std::string> questions;
  std::vector<int> counters;
  std::vector<std::string> files;  // what is left in the set's folder
  bool operator==(const CheckOutcome&) const = default;
};

void PrintTo(const CheckOutcome& o, std::ostream* os) {
  for (const std::string& line : o.lines) *os << line << "\n";
  for (const std::string& r : o.reports) *os << "report: " << r << "\n";
}

size_t ThreadsOfProcess() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The threads of the process once those that were joined have left it: a joined thread is still
// listed for a moment after the join returns (the kernel wakes the joiner before it removes the
// thread), longer under a thread sanitizer. Waits up to two seconds for the count to reach at
// most `atMost` (none: for it to hold still), so a thread that is still running keeps counting.
size_t SettledThreads(std::optional<size_t> atMost = std::nullopt) {
  using namespace std::chrono_literals;
  size_t n = ThreadsOfProcess();
  int still = 0;  // samples in a row that gave n
  for (auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;) {
    if (atMost && n <= *atMost) return n;
    std::this_thread::sleep_for(5ms);
    const size_t now = ThreadsOfProcess();
    still = now == n ? still + 1 : 0;
    n = now;
    if (!atMost && still == 4) return n;
  }
  return n;
}

class ParallelCheck : public JoinTest {
 protected:
  // A set of 24 pieces of two blocks each, with a bad piece of every kind: a changed byte, a
  // missing one, a short one, a pipe, a name leading out of the folder, and a record that names
  // p.004 again (its file holds the later record's data: the first is "▲：", the second good,
  // unless the first was deleted).
  // beforeDamage sees the set as it was made.
  void MakeDamagedSet(int16_t scramble = 0, const std::function<void(const MadeSet&)>& beforeDamage = {}) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    SetRecipe recipe = Recipe(24, 70000, scramble);
    for (size_t i = 0; i < 24; ++i) recipe.names.push_back(PieceName(i));
    recipe.names[9] = "p.004";
    recipe.names[17] = "../outside";
    MadeSet set = Make(recipe);
    if (beforeDamage) beforeDamage(set);
    std::vector<uint8_t> bad = ReadFile(set.piecePaths[2]);
    bad[69999] ^= 1;
    WriteFile(set.piecePaths[2], bad);
    fs::remove(set.piecePaths[6]);
    fs::resize_file(set.piecePaths[12], 69000);
    fs::remove(set.piecePaths[14]);
    ASSERT_EQ(mkfifo(set.piecePaths[14].c_str(), 0600), 0);
  }

  CheckOutcome RunCheck(int workers) {
    host = ScriptedHost{};
    host.yesNoAnswers = yesNo;
    report = ReportLines{};
    out = JoinOutputs{};
    JoinContext ctx{host, rng, report, {}, {}};
    ctx.checkWorkers = workers;
    RunSetJob(JoinMode::Check, in, ctx, out);
    CheckOutcome o{report.lines,
                   {},
                   host.progress,
                   host.amounts,
                   host.questions,
                   {out.checkRuns, out.checkNormal, out.checkProblem, out.checkCrc, out.checkOther},
                   {}};
    for (const Report& r : host.reports) o.reports.push_back(r.caption + ": " + r.text);
    for (const auto& entry : fs::directory_iterator(folder)) o.files.push_back(entry.path().filename());
    std::sort(o.files.begin(), o.files.end());
    return o;
  }

  std::deque<bool> yesNo;
};

TEST_F(ParallelCheck, SameOutcomeAsOnePieceAtATime) {
  struct Case {
    bool groupByMark, listOnlyBad, hideSizeErrors, deleteBadPieces;
  };
  const std::vector<Case> cases = {
      {false, false, false, false}, {true, false, false, false}, {true, true, false, false},
      {false, true, true, false},   {true, false, true, true},   {false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.groupByMark) + std::to_string(c.listOnlyBad) +
                 std::to_string(c.hideSizeErrors) + std::to_string(c.deleteBadPieces));
    in.groupByMark = c.groupByMark;
    in.listOnlyBad = c.listOnlyBad;
    in.hideSizeErrors = c.hideSizeErrors;
    in.deleteBadPieces = c.deleteBadPieces;
    MakeDamagedSet();
    const CheckOutcome serial = RunCheck(1);
    // With the delete, the second p.004 finds its file gone.
    const std::vector<int> counters =
        c.deleteBadPieces ? std::vector<int>{1, 17, 1, 2, 4} : std::vector<int>{1, 18, 1, 2, 3};
    ASSERT_EQ(serial.counters, counters);
    for (int workers : {2, 3, 8}) {
      SCOPED_TRACE(workers);
      MakeDamagedSet();
      EXPECT_EQ(RunCheck(workers), serial);
    }
  }
}

// A list that belongs to the index lets a piece's digest decide alone; the marks, lines, counts
// and deletes are those of a list made by hand over the same pieces, which the CRC decides with:
// a piece damaged (CRC and digest wrong), one changed so that its CRC still matches, listed good
// pieces, an unlisted good piece and an unlisted damaged one, beside the damaged set's others.
TEST_F(ParallelCheck, ListOfTheIndexGivesTheMarksOfTheCrc) {
  auto makeListed = [&](bool indexLine) {
    MakeDamagedSet(0, [&](const MadeSet& set) {
      std::vector<Sha256Entry> entries;
      for (size_t i = 0; i < 24; ++i) {
        // p.004, named twice, holds the data of the second record: no split lists it so.
        if (i == 4 || i == 9 || i == 17 || i == 19 || i == 20) continue;
        Sha256Entry& entry = entries.emplace_back();
        entry.name = PieceName(i);
        ASSERT_TRUE(HashFile(set.piecePaths[i], entry.digest));
      }
      Sha256SetInfo info;
      if (indexLine) {
        info.index.emplace();
        ASSERT_TRUE(HashFile(set.indexPath, *info.index));
      }
      Sha256ListFault fault;
      ASSERT_TRUE(WriteSha256List(Sha256ListPath(set.indexPath), entries, fault, info));
      ASSERT_TRUE(CollideCrc(set.piecePaths[21]));
      std::vector<uint8_t> bad = ReadFile(set.piecePaths[20]);
      bad[5] ^= 1;
      WriteFile(set.piecePaths[20], bad);
    });
  };
  for (bool deleteBad : {false, true}) {
    SCOPED_TRACE(deleteBad);
    in.deleteBadPieces = deleteBad;
    in.listOnlyBad = true;
    makeListed(false);
    const CheckOutcome byCrc = RunCheck(1);
    const std::string byCrcProblem = out.digestProblem;
    Lines bad = {"▲：p.002", "▲：p.004", "×：p.006", "△：p.012", "×：p.014", "×：../outside", "▲：p.020", "▲：p.021"};
    if (deleteBad) bad.insert(bad.begin() + 3, "×：p.004");  // its file went with the first record
    ASSERT_GE(byCrc.lines.size(), bad.size());
    ASSERT_EQ(Lines(byCrc.lines.begin(), byCrc.lines.begin() + static_cast<ptrdiff_t>(bad.size())), bad);
    for (int workers : {1, 4}) {
      SCOPED_TRACE(workers);
      makeListed(true);
      EXPECT_EQ(RunCheck(workers), byCrc);
      EXPECT_EQ(out.digestProblem, byCrcProblem);
    }
  }
}

// A record that cannot be read is reported in its turn, after the lines of the pieces before it,
// however far the records were read ahead.
TEST_F(ParallelCheck, UnreadableRecordInItsTurn) {
  MakeDamagedSet();
  const auto size = fs::file_size(in.indexPath);
  fs::resize_file(in.indexPath, size - 200);
  const CheckOutcome serial = RunCheck(1);
  ASSERT_EQ(serial.reports.size(), 1u);
  ASSERT_GT(serial.lines.size(), 5u);
  EXPECT_EQ(RunCheck(4), serial);
}

// A stop is taken after the piece it was asked during, as one piece at a time: the report says so,
// there is no summary, and no worker is left reading.
TEST_F(ParallelCheck, StopLeavesNoWorker) {
  MakeDamagedSet();
  in.deleteBadPieces = true;
  host.stopAfterPolls = 3;
  // A thread sanitizer starts a thread of its own with the process's first one: it is there
  // before the count.
  std::thread([] {}).join();
  const size_t threadsBefore = SettledThreads();
  auto stopped = [&](int workers) {
    host = ScriptedHost{};
    host.stopAfterPolls = 3;
    report = ReportLines{};
    JoinContext ctx{host, rng, report, {}, {}};
    ctx.checkWorkers = workers;
    RunSetJob(JoinMode::Check, in, ctx, out);
    EXPECT_EQ(SettledThreads(threadsBefore), threadsBefore);
    ExpectOnlyReport("檢查處理已經被中斷了", "檢查錯誤", IconKind::Error);
    return report.lines;
  };
  const Lines serial = stopped(1);
  EXPECT_EQ(serial, (Lines{"○：p.000", "○：p.001", "▲：p.002", "○：p.003"}));
  MakeDamagedSet();
  EXPECT_EQ(stopped(8), serial);
  // The bad piece before the stop went, none after it.
  EXPECT_FALSE(fs::exists(folder + "/p.002"));
  EXPECT_TRUE(fs::exists(folder + "/p.004"));
  EXPECT_TRUE(fs::exists(folder + "/p.012"));
}

// A join checks its pieces ahead on other threads and only writes them (copied in, or unscrambled
// on the way): whatever the number of threads, its lines, reports, questions, amounts and restored
// file are those of one piece at a time, scrambled or not, forced or not, and a good set comes
// back byte for byte.
TEST_F(ParallelCheck, JoinSameOutcomeAsOnePieceAtATime) {
  struct Joined {
    CheckOutcome outcome;
    std::vector<uint8_t> restored;
    bool operator==(const Joined&) const = default;
  };
  auto join = [&](int workers, int16_t scramble, bool damaged, std::deque<bool> answers) {
    if (damaged) {
      MakeDamagedSet(scramble);
    } else {
      fs::remove_all(folder);
      fs::create_directories(folder);
      Make(Recipe(24, 70000, scramble));
    }
    host = ScriptedHost{};
    host.yesNoAnswers = answers;
    report = ReportLines{};
    out = JoinOutputs{};
    JoinContext ctx{host, rng, report, {}, {}};
    ctx.checkWorkers = workers;
    RunSetJob(JoinMode::Join, in, ctx, out);
    Joined j;
    j.outcome = {report.lines, {}, host.progress, host.amounts, host.questions, {}, {}};
    for (const Report& r : host.reports) j.outcome.reports.push_back(r.caption + ": " + r.text);
    for (const auto& entry : fs::directory_iterator(folder)) j.outcome.files.push_back(entry.path().filename());
    std::sort(j.outcome.files.begin(), j.outcome.files.end());
    if (fs::exists(Restored())) j.restored = ReadFile(Restored());
    return j;
  };
  struct Case {
    const char* name;
    int16_t scramble;
    bool damaged;
    std::deque<bool> answers;
  };
  const Case cases[] = {{"good set", 0, false, {}},          {"forced", 0, true, {true}},
                        {"not forced", 0, true, {false}},    {"scrambled good set", 3, false, {}},
                        {"scrambled, forced", 3, true, {true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Joined serial = join(1, c.scramble, c.damaged, c.answers);
    if (!c.damaged) {
      EXPECT_TRUE(serial.restored == Recipe(24, 70000, c.scramble).source);
    }
    for (int workers : {2, 5}) {
      SCOPED_TRACE(workers);
      const Joined parallel = join(workers, c.scramble, c.damaged, c.answers);
      EXPECT_EQ(parallel.outcome, serial.outcome);
      EXPECT_TRUE(parallel.restored == serial.restored);
    }
  }
}

}  // namespace
}  // namespace plova::test
