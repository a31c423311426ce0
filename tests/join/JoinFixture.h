#pragma once
// The fixture of the set engines' tests: a set folder and a data folder in a temporary folder, a
// scripted host, and the job's request, run through RunSetJob as the window runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "format/SetRandom.h"
#include "join/JoinTypes.h"
#include "join/RunSetJob.h"
#include "platform/SafeFile.h"
#include "split/SplitPlain.h"
#include "support/JoinTestSets.h"

namespace plova::test {

using Lines = std::vector<std::string>;

// The check's summary lines.
inline Lines Summary(int normal, int problem, int crc, int other) {
  char buf[4][64];
  std::snprintf(buf[0], 64, "○：正常   %5d", normal);
  std::snprintf(buf[1], 64, "△：問題 %5d", problem);
  std::snprintf(buf[2], 64, "▲：CRC    %5d", crc);
  std::snprintf(buf[3], 64, "×：其他 %5d", other);
  return {"====================", buf[0], buf[1], buf[2], buf[3]};
}

inline Lines Concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class JoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(data);
  }

  MadeSet Make(const SetRecipe& recipe) {
    MadeSet set = MakeSet(folder, recipe);
    in.indexPath = set.indexPath;
    return set;
  }

  // A set of n pieces of `piece` bytes (the last one shorter by 3).
  SetRecipe Recipe(int n, int32_t piece, int16_t scramble = 0) {
    SetRecipe recipe;
    recipe.source = PatternBytes(static_cast<size_t>(n) * piece - 3, 11);
    recipe.sizes = test::EvenSizes(recipe.source.size(), static_cast<size_t>(piece));
    recipe.scramble = scramble;
    return recipe;
  }

  SetJobOutcome Run(JoinMode mode) {
    JoinContext ctx{host, rng, report, [this] { ++historySaves; }, {}};
    return RunSetJob(mode, in, ctx, out);
  }

  void ExpectOnlyReport(const std::string& text, const std::string& caption, IconKind icon) {
    ASSERT_EQ(host.reports.size(), 1u) << (host.reports.empty() ? "" : host.reports[0].text);
    EXPECT_EQ(host.reports[0].text, text);
    EXPECT_EQ(host.reports[0].caption, caption);
    EXPECT_EQ(host.reports[0].icon, icon);
  }

  // The request of a split of source (written as src.bin) into pieces "part..." of size KByte in
  // the set's folder: scrambled, with the password "secret", the index embedded into the last piece.
  SplitRequest ProtectedSplit(const std::vector<uint8_t>& source, const char* size) {
    WriteFile(tmp / "src.bin", source);
    SplitRequest split;
    split.sourcePath = tmp / "src.bin";
    split.indexPath = folder + "/src.KPX";
    split.smallestSizeText = size;
    split.largestSizeText = size;
    split.namePrefix = "part";
    split.extensionPattern = "*.dat";
    split.scramble = true;
    split.password = "secret";
    split.embedIndex = true;
    return split;
  }

  // Runs the split (the disguised one with a plugin); true when it reported its success.
  bool Split(const SplitRequest& split, const LoadedPlugin* plugin = nullptr) {
    RuntimeRandom runtime(9);
    SplitContext splitCtx{host, runtime, rng, data, HtmlReseed::Keep, {}};
    splitCtx.plugin = plugin;
    SplitOutputs splitOut;
    host = ScriptedHost{};
    plugin ? SplitDisguised(SplitMode::Full, split, splitCtx, splitOut)
           : SplitPlain(SplitMode::Full, split, splitCtx, splitOut);
    const bool done = host.reports.size() == 1 && host.reports[0].caption == "分割結束";
    if (!done) ADD_FAILURE() << (host.reports.empty() ? "no report" : host.reports[0].text);
    return done;
  }

  // A check of the set ProtectedSplit made, from its last piece, goes on to a join that restores
  // source, listing `pieces` pieces.
  void ExpectCheckJoinsBack(const std::string& lastPiece, const std::vector<uint8_t>& source, size_t pieces) {
    in.indexPath = lastPiece;
    in.password = "secret";
    in.joinAfterCleanCheck = true;
    host = ScriptedHost{};
    Run(JoinMode::Check);
    ExpectOnlyReport("復原正常完成", "復原結束", IconKind::Information);
    EXPECT_EQ(ReadFile(folder + "/src.bin"), source);
    EXPECT_EQ(report.lines.size(), pieces);
  }

  bool DataFolderEmpty() const { return std::filesystem::is_empty(data); }
  std::string Restored() const { return folder + "/source.bin"; }

  // Temporaries a run left in the set's folder tree.
  std::vector<std::string> Temporaries() const { return test::PathsNamedWithPrefix(folder, TempFilePrefix); }

  TempDir tmp;
  const std::string folder = tmp / "set";
  const std::string data = tmp / "data";
  ScriptedHost host;
  SetRandom rng;
  ReportLines report;
  JoinRequest in;
  JoinOutputs out;
  int historySaves = 0;
};

}  // namespace plova::test
