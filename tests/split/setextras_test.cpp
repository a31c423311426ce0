// The extras of a split (the SHA-256 list and the recovery files) and how a check uses them:
// real splits of a small source, with the report as the front ends pass it on.
#include "split/SetExtras.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "format/KpxReader.h"
#include "format/PiecePlanning.h"
#include "format/SetRandom.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::PatternBytes;
using test::ReadFile;
using test::ReadTextFile;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

class SetExtrasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tmp / "data");
    in.sourcePath = tmp / "movie.bin";
    in.indexPath = tmp / "set.KPX";
    in.largestSizeText = "4";
    in.unit = SizeUnit::KByte;
    in.namePrefix = "set";
    in.extensionPattern = "*.pdf";
    in.folderLimitText = "30";
    source = PatternBytes(18 * 1024, 5);  // five pieces, the last one short
    WriteFile(in.sourcePath, source);
  }

  // A split with extras; the report reaches host as a front end passes it on.
  bool Split(const SetExtrasRequest& extras, SplitMode mode = SplitMode::Full, Par2Options par2 = {}) {
    SplitContext ctx{host, runtimeRandom, setRandom, tmp / "data", HtmlReseed::Keep, {}};
    return RunSplitJob(mode, in, extras, ctx, out, std::move(par2)) == SplitOutcome::Done;
  }

  std::string Digest(const std::vector<uint8_t>& bytes) {
    Sha256Stream stream;
    stream.Update(bytes.data(), bytes.size());
    return Sha256Hex(stream.Final());
  }

  // The list a split of the five pieces (relative names) should write: the set's index and the
  // restored file in comments, then the pieces.
  std::string ExpectedList(const std::vector<std::string>& pieces) {
    std::string text = "# SHA-256 of the pieces of a PLOVA set: sha256sum -c checks them\n# index: " +
                       Digest(ReadFile(in.indexPath)) + "\n# restored file: movie.bin\n" +
                       "# restored block size: 16777216\n# restored block: " + Digest(source) + "\n";
    for (const std::string& name : pieces) text += Digest(ReadFile(tmp / name)) + "  " + name + "\n";
    return text;
  }

  TempDir tmp;
  SplitRequest in;
  std::vector<uint8_t> source;
  ScriptedHost host;
  RuntimeRandom runtimeRandom{1};
  SetRandom setRandom;
  SplitOutputs out;
};

const std::vector<std::string> kPieces = {"set000.pdf", "set001.pdf", "set002.pdf", "set003.pdf",
                                          "set004.pdf"};

TEST_F(SetExtrasTest, AGoodSplitGetsBothExtrasAndOneReportNamingThem) {
  ASSERT_EQ(std::system("command -v par2 >/dev/null"), 0) << "par2 is not installed";
  ASSERT_TRUE(Split({10, true}));
  const test::Report& report = host.Only();
  EXPECT_EQ(report.text, "分割正常完成\nSHA-256清單：set.sha256\n修復資料：set.par2 (10%，最多可以遺失1個分割檔案)");
  EXPECT_EQ(report.caption, "分割結束");
  EXPECT_EQ(report.icon, IconKind::Information);
  EXPECT_EQ(out.piecePaths.size(), kPieces.size());
  // The source's line comes from the blocks the split read, and matches the file itself.
  EXPECT_EQ(ReadTextFile(tmp / "set.sha256"), ExpectedList(kPieces));
  std::vector<std::string> names;
  Par2Result result;
  ASSERT_TRUE(ReadRecoveryNames(in.indexPath, names, result)) << DescribePar2Result(result);
  EXPECT_EQ(names, kPieces);
}

TEST_F(SetExtrasTest, PiecesInSubfoldersAreListedByTheirRelativePaths) {
  in.useSubfolders = true;
  in.folderLimit = FolderLimit::PieceCount;
  in.folderLimitText = "2";
  ASSERT_TRUE(Split({0, true}));
  EXPECT_EQ(ReadTextFile(tmp / "set.sha256"),
            ExpectedList({"0/set000.pdf", "0/set001.pdf", "1/set002.pdf", "1/set003.pdf", "2/set004.pdf"}));
}

TEST_F(SetExtrasTest, WithoutParTheWarningNamesThePackageAndEverythingElseStays) {
  Par2Options missing;
  missing.program = "plova-no-such-par2";
  EXPECT_FALSE(Split({10, true}, SplitMode::Full, missing));
  const test::Report& report = host.Only();
  EXPECT_EQ(report.text,
            "分割正常完成\nSHA-256清單：set.sha256\n修復資料無法製作：找不到par2程式，請安裝「par2」套件");
  EXPECT_EQ(report.icon, IconKind::Warning);
  for (const std::string& name : kPieces) EXPECT_TRUE(fs::exists(tmp / name)) << name;
  EXPECT_TRUE(fs::exists(in.indexPath));
  EXPECT_FALSE(fs::exists(tmp / "set.par2"));
}

// Other outcomes are passed on as the engine gave them, and nothing more is written.
TEST_F(SetExtrasTest, AFailedOrIndexOnlySplitMakesNoExtras) {
  EXPECT_TRUE(Split({10, true}, SplitMode::IndexOnly));
  EXPECT_EQ(host.Only().text, "分割正常完成");
  host.reports.clear();
  in.largestSizeText = "x";
  EXPECT_FALSE(Split({10, true}));
  EXPECT_EQ(host.Only().icon, IconKind::Error);
  EXPECT_FALSE(fs::exists(tmp / "set.sha256"));
  EXPECT_FALSE(fs::exists(tmp / "set.par2"));
}

// A source named as the extra of its own index ("notes.sha256" split to "notes.KPX") would be
// replaced by it.
TEST_F(SetExtrasTest, AnExtraNeverReplacesTheSource) {
  for (const char* ext : {".sha256", ".par2"}) {
    SCOPED_TRACE(ext);
    host.reports.clear();
    in.sourcePath = tmp / (std::string("notes") + ext);
    in.indexPath = tmp / "notes.KPX";
    WriteFile(in.sourcePath, source);
    const bool list = std::string(ext) == ".sha256";
    EXPECT_FALSE(Split({list ? 0 : 10, list}));
    EXPECT_EQ(host.Only().icon, IconKind::Warning);
    EXPECT_NE(host.Only().text.find(in.sourcePath + "與原始檔案或分割檔案相同，無法寫入"), std::string::npos)
        << host.Only().text;
    EXPECT_EQ(ReadFile(in.sourcePath), source);
  }
}

// The receiver of a set whose index went into its last piece names that piece: the extras still
// bear the name of the index the split was given.
TEST_F(SetExtrasTest, ALastPieceWithTheIndexFindsTheExtrasOfThatIndex) {
  ASSERT_EQ(std::system("command -v par2 >/dev/null"), 0) << "par2 is not installed";
  in.embedIndex = true;
  ASSERT_TRUE(Split({10, true}));
  ASSERT_FALSE(fs::exists(in.indexPath));
  EXPECT_EQ(ExtrasIndexPath(tmp / "set004.pdf"), in.indexPath);
  fs::remove(tmp / "set.sha256");  // the recovery files alone lead there too
  EXPECT_EQ(ExtrasIndexPath(tmp / "set004.pdf"), in.indexPath);
  // Another piece carries no index: nothing is looked for.
  EXPECT_EQ(ExtrasIndexPath(tmp / "set001.pdf"), tmp / "set001.pdf");
}

// A list is used only for the index it was made for: one of an earlier split under the same name
// would mark good pieces bad. One that cannot be read says why.
TEST_F(SetExtrasTest, AListServesOnlyItsOwnIndex) {
  ASSERT_TRUE(Split({0, true}));
  Sha256Digest indexDigest;
  ASSERT_TRUE(HashFile(in.indexPath, indexDigest));
  SetDigestsLoad load = LoadSetDigests(in.indexPath, indexDigest);
  ASSERT_TRUE(load.digests) << load.problem;
  EXPECT_EQ(load.problem, "");
  EXPECT_NE(load.digests->Piece(tmp / "set001.pdf"), nullptr);
  EXPECT_EQ(load.digests->Piece(tmp / "other.pdf"), nullptr);
  ASSERT_TRUE(load.digests->RestoredByBlock());
  ASSERT_EQ(load.digests->RestoredByBlock()->blocks.size(), 1u);
  EXPECT_EQ(Sha256Hex(load.digests->RestoredByBlock()->blocks[0]), Digest(source));

  Sha256Digest other = indexDigest;
  other[0] ^= 1;
  load = LoadSetDigests(in.indexPath, other);
  EXPECT_FALSE(load.digests);
  EXPECT_EQ(load.problem, tmp / "set.sha256" + "：這個清單屬於別的KPX檔案");

  WriteFile(tmp / "set.sha256", "not a digest\n");
  load = LoadSetDigests(in.indexPath, indexDigest);
  ASSERT_TRUE(load.digests);
  EXPECT_EQ(load.problem, tmp / "set.sha256" + "第1行: 不是雜湊值和名稱");
}

// An index named without a folder: its pieces are found as "name" or "./name", both the list's.
TEST(SetDigestsTest, PiecesOfAnIndexWithoutAFolder) {
  Sha256List list;
  list.entries.push_back({"a.pdf", {}});
  list.entries.push_back({"1/b.pdf", {}});
  const SetDigests here("", list);
  for (const char* path : {"a.pdf", "./a.pdf", "1/b.pdf", "./1/b.pdf"}) EXPECT_NE(here.Piece(path), nullptr) << path;
  for (const char* path : {"b.pdf", "../a.pdf", "/a.pdf", "x/a.pdf"}) EXPECT_EQ(here.Piece(path), nullptr) << path;
  const SetDigests there("d/", list);
  EXPECT_NE(there.Piece("d/1/b.pdf"), nullptr);
  EXPECT_EQ(there.Piece("a.pdf"), nullptr);
}

}  // namespace
}  // namespace plova
