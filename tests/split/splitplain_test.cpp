#include "split/SplitPlain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "format/Crc16.h"
#include "format/EmbeddedIndex.h"
#include "format/Keystream.h"
#include "format/KpxReader.h"
#include "format/Password.h"
#include "format/PiecePlanning.h"
#include "format/SetRandom.h"
#include "platform/SafeFile.h"
#include "platform/TextCodec.h"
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

const std::vector<std::string> kExtList = {"*.pdf", "*.dat", "*.wav", "*.swf", "*.avi",
                                           "*.mpg", "*.doc", "*.jpg", "*.gif"};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), std::string::npos, end) == 0;
}

class SplitPlainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(data_);
    in.sourcePath = tmp / "src.bin";
    in.indexPath = tmp / "set.KPX";
    in.largestSizeText = "4";
    in.unit = SizeUnit::KByte;
    in.namePrefix = "p";
    in.extensionPattern = "*.pdf";
    in.extensionList = kExtList;
    in.folderLimitText = "30";
  }

  void Source(size_t size, uint32_t seed = 7) {
    source = PatternBytes(size, seed);
    WriteFile(in.sourcePath, source);
  }

  void Run(SplitMode mode = SplitMode::Full) {
    SplitContext ctx{host, runtimeRandom, setRandom, data_, HtmlReseed::Keep, {}};
    ctx.writers = writers;
    // The boxes are exchanged before the first piece, not after the run.
    ctx.exchangeSizes = [this] { exchangedAtProgress = static_cast<int>(host.progress.size()); };
    SplitPlain(mode, in, ctx, out);
  }
  int exchangedAtProgress = -1;
  int writers = 0;  // as the program runs: one per core

  // The single report of the run.
  void ExpectReport(const std::string& text, bool error = true) {
    ASSERT_EQ(host.reports.size(), 1u) << (host.reports.empty() ? "" : host.reports[0].text);
    EXPECT_EQ(host.reports[0].text, text);
    EXPECT_EQ(host.reports[0].caption, error ? "分割錯誤" : "分割結束");
    EXPECT_EQ(host.reports[0].icon, error ? IconKind::Error : IconKind::Information);
  }

  KpxIndex Index() const { return ReadKpxIndex(in.indexPath); }

  // The names in the split's folder (and its subfolders) that a run leaves as temporaries.
  std::vector<std::string> Temporaries() const {
    return test::PathsNamedWithPrefix(tmp.path(), TempFilePrefix);
  }

  // The piece files of an index, joined in order from folder (or its subfolders, by path).
  std::vector<uint8_t> Joined(const KpxIndex& index, const std::vector<std::string>& paths) const {
    std::vector<uint8_t> all;
    for (size_t i = 0; i < index.pieces.size(); ++i) {
      const auto bytes = ReadFile(paths[i]);
      EXPECT_EQ(bytes.size(), static_cast<size_t>(index.pieces[i].dataSize)) << paths[i];
      EXPECT_EQ(Crc16(bytes.data(), bytes.size()), index.pieces[i].dataCrc) << paths[i];
      all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
  }
  std::vector<std::string> PathsBesideIndex(const KpxIndex& index) const {
    std::vector<std::string> paths;
    for (const auto& p : index.pieces) paths.push_back(tmp / p.pieceName);
    return paths;
  }

  TempDir tmp;
  std::string data_ = tmp / "data";
  ScriptedHost host;
  RuntimeRandom runtimeRandom{20240601};
  SetRandom setRandom;
  SplitRequest in;
  SplitOutputs out;
  std::vector<uint8_t> source;
};

// The ordinary split: sizes in range, pieces beside the index that join back to the source, the
// index's header, texts and SourceCrc, and the progress texts.
TEST_F(SplitPlainTest, SwappedRangeIsExchangedAndPiecesJoinBack) {
  Source(100000);
  in.smallestSizeText = "10";
  in.largestSizeText = "5";
  in.comment = "dir\\note:a comment";
  Run();
  ExpectReport("分割正常完成", false);
  EXPECT_TRUE(out.sizesExchanged);
  EXPECT_EQ(exchangedAtProgress, 0);

  const KpxIndex index = Index();
  ASSERT_TRUE(index.ok()) << DescribeKpxFault(index.fault);
  EXPECT_EQ(index.header.sourceSize, 100000);
  EXPECT_EQ(index.header.scramble, 0);
  EXPECT_EQ(index.header.flags, 0);
  EXPECT_EQ(index.header.sourceAttr & 0x20u, 0x20u);
  EXPECT_EQ(index.commentText, "a comment");
  EXPECT_EQ(index.sourceName, "src.bin");
  EXPECT_EQ(index.sourceCrc, Crc16(source.data(), source.size()));
  ASSERT_EQ(index.header.pieceCount, static_cast<int>(index.pieces.size()));
  ASSERT_EQ(out.pieces.entries.size(), index.pieces.size());
  for (size_t i = 0; i + 1 < index.pieces.size(); ++i) {
    EXPECT_GE(index.pieces[i].dataSize, 5 * 1024);
    EXPECT_LT(index.pieces[i].dataSize, 10 * 1024);
    const std::string shortName = ShortName(static_cast<int>(i), PieceNaming::Digits3);
    EXPECT_EQ(index.pieces[i].pieceName, "p" + shortName + ".pdf");
  }
  EXPECT_EQ(Joined(index, PathsBesideIndex(index)), source);

  ASSERT_EQ(host.progress.size(), index.pieces.size());
  EXPECT_EQ(host.progress[0], "0 / 100,000 Byte  處理中…");
  EXPECT_EQ(host.progress[1], WithThousands(index.pieces[0].dataSize) + " / 100,000 Byte  處理中…");
}

// Piece sizes for exact sizes, units and counts; chunked writing changes nothing on disk.
TEST_F(SplitPlainTest, PieceSizesByRuleAndCount) {
  const struct {
    SplitBy by;
    const char* from;
    const char* to;
    SizeUnit unit;
    const char* count;
    size_t sourceSize;
    bool chunked;
    std::vector<int32_t> sizes;
  } cases[] = {
      {SplitBy::Size, "4", "4", SizeUnit::KByte, "", 10000, false, {4096, 4096, 1808}},
      // An empty smallest size means the largest.
      {SplitBy::Size, "", "3", SizeUnit::Byte, "", 7, false, {3, 3, 1}},
      {SplitBy::Size, "2", "", SizeUnit::Byte, "", 5, false, {2, 2, 1}},  // exchanged: empty counts as 0
      {SplitBy::Size, "1", "1", SizeUnit::MByte, "", 2621440, true, {1048576, 1048576, 524288}},
      {SplitBy::Count, "", "", SizeUnit::KByte, "3", 10, false, {4, 3, 3}},
      {SplitBy::Count, "", "", SizeUnit::KByte, "1", 10, false, {10}},
      {SplitBy::Count, "", "", SizeUnit::KByte, "10", 10, false, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "-" + c.to + " count " + c.count);
    host = ScriptedHost();
    Source(c.sourceSize);
    in.splitBy = c.by;
    in.smallestSizeText = c.from;
    in.largestSizeText = c.to;
    in.unit = c.unit;
    in.pieceCountText = c.count;
    in.chunkedWrites = c.chunked;
    Run();
    ExpectReport("分割正常完成", false);
    const KpxIndex index = Index();
    ASSERT_TRUE(index.ok());
    std::vector<int32_t> sizes;
    for (const auto& p : index.pieces) sizes.push_back(p.dataSize);
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(Joined(index, PathsBesideIndex(index)), source);
  }
}

// Every refusal before the index exists, with its text, leaves no index and no piece behind.
TEST_F(SplitPlainTest, RefusalsBeforeAnythingIsWritten) {
  const struct {
    const char* what;
    std::function<void(SplitRequest&)> change;
    std::string message;
  } cases[] = {
      {"no source", [](SplitRequest& i) { i.sourcePath = ""; }, "請指定要分割的原始檔案"},
      {"no index", [](SplitRequest& i) { i.indexPath = ""; }, "請輸入KPX檔案儲存的地方"},
      {"missing source", [](SplitRequest& i) { i.sourcePath += ".gone"; }, "/src.bin.gone無法開啟"},
      {"folder as source",
       [](SplitRequest& i) { i.sourcePath = i.sourcePath.substr(0, i.sourcePath.rfind('/')); }, "無法開啟"},
      {"subfolder limit empty",
       [](SplitRequest& i) {
         i.useSubfolders = true;
         i.folderLimitText = "";
       },
       "資料夾的容量請指示一下"},
      {"subfolder limit 0",
       [](SplitRequest& i) {
         i.useSubfolders = true;
         i.folderLimitText = "0";
         i.folderLimitCaption = FolderLimitCaption::PieceCount;
       },
       "目錄內的檔案數目請指示一下"},
      {"subfolder limit no number, before any choice of limit",
       [](SplitRequest& i) {
         i.useSubfolders = true;
         i.folderLimitText = "x";
         i.folderLimitCaption = FolderLimitCaption::Initial;
       },
       "資料夾大小請指示一下"},
      {"both sizes empty",
       [](SplitRequest& i) {
         i.smallestSizeText = "";
         i.largestSizeText = "";
       },
       "請指定分割大小尺寸"},
      {"sizes 0",
       [](SplitRequest& i) {
         i.smallestSizeText = "0";
         i.largestSizeText = "0";
       },
       "請指定分割大小尺寸"},
      {"size not a number",
       [](SplitRequest& i) {
         i.smallestSizeText = "";
         i.largestSizeText = "12x";
       },
       "請指定分割大小尺寸"},
      {"size 2048 MByte",
       [](SplitRequest& i) {
         i.largestSizeText = "2048";
         i.unit = SizeUnit::MByte;
       },
       "分割大小尺寸太大了，每個分割檔案必須小於2GByte"},
      {"size 2^31 Byte",
       [](SplitRequest& i) {
         i.largestSizeText = "2147483648";
         i.unit = SizeUnit::Byte;
       },
       "分割大小尺寸太大了，每個分割檔案必須小於2GByte"},
      {"count empty",
       [](SplitRequest& i) {
         i.splitBy = SplitBy::Count;
         i.pieceCountText = "";
       },
       "請指定一下分割數目"},
      {"count 0",
       [](SplitRequest& i) {
         i.splitBy = SplitBy::Count;
         i.pieceCountText = "0";
       },
       "請指定一下分割數目"},
      {"1001 pieces named 000",
       [](SplitRequest& i) {
         i.splitBy = SplitBy::Count;
         i.pieceCountText = "1001";
       },
       "快超過可以分割的最大個數"},
      {"more pieces than bytes",
       [](SplitRequest& i) {
         i.splitBy = SplitBy::Count;
         i.naming = PieceNaming::Digits4;
         i.pieceCountText = "2001";
       },
       "快超過可以分割的最大個數"},
      {"prefix with a slash", [](SplitRequest& i) { i.namePrefix = "../p"; }, "這個分割檔名無法使用"},
      {"password of no bytes", [](SplitRequest& i) { i.password = "%00"; }, "這個密碼無法使用"},
      {"comment too long", [](SplitRequest& i) { i.comment = std::string(2000, 'c'); },
       "附註太長了，最多只能有1999個位元組"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host = ScriptedHost();
    in = SplitRequest();
    SetUp();
    Source(2000);
    c.change(in);
    Run();
    ASSERT_EQ(host.reports.size(), 1u);
    const std::string& text = host.reports[0].text;
    EXPECT_TRUE(EndsWith(text, c.message)) << text;
    EXPECT_EQ(host.reports[0].caption, "分割錯誤");
    EXPECT_FALSE(fs::exists(tmp / "set.KPX"));
    EXPECT_FALSE(fs::exists(tmp / "p000.pdf"));
  }
}

// The index may not be the source, whatever the case of its ASCII letters: refused before every
// other check, here before an unusable folder limit and before the source is looked for. An empty
// source path skips the comparison.
TEST_F(SplitPlainTest, IndexNamedLikeTheSourceIsRefusedFirst) {
  const struct {
    const char* what;
    std::string source;
    std::string index;
    std::string message;
  } cases[] = {
      {"same text", tmp / "movie.bin", tmp / "movie.bin", "這個KPX檔名無法使用"},
      {"letters of another case", tmp / "Movie.BIN", tmp / "mOVIE.bin", "這個KPX檔名無法使用"},
      {"different paths", tmp / "movie.bin", tmp / "movie.KPX", "資料夾的容量請指示一下"},
      {"empty source", "", "", "資料夾的容量請指示一下"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host = ScriptedHost();
    in.sourcePath = c.source;
    in.indexPath = c.index;
    in.useSubfolders = true;
    in.folderLimitText = "";
    Run();
    ExpectReport(c.message);
    EXPECT_FALSE(fs::exists(c.index));
  }
}

// The amount moves on after every block of 1 MiB, also within a piece; the status text comes once
// per piece.
TEST_F(SplitPlainTest, AmountAfterEveryBlock) {
  const int64_t mib = 1 << 20, total = 2 * mib + mib / 2;
  Source(static_cast<size_t>(total));
  in.smallestSizeText = in.largestSizeText = "2";
  in.unit = SizeUnit::MByte;
  writers = 1;
  Run();
  ExpectReport("分割正常完成", false);
  std::vector<test::Amount> expected;
  for (int64_t done : {int64_t{0}, mib, 2 * mib, 2 * mib, total}) expected.push_back({done, total});
  EXPECT_EQ(host.amounts, expected);
  EXPECT_EQ(host.progress.size(), 2u);

  // Pieces written at once: the amount counts every piece's blocks, never goes back, and ends
  // at the whole source.
  host = ScriptedHost();
  writers = 4;
  in.smallestSizeText = in.largestSizeText = "512";
  in.unit = SizeUnit::KByte;
  Run();
  ExpectReport("分割正常完成", false);
  ASSERT_FALSE(host.amounts.empty());
  EXPECT_EQ(host.amounts.front().done, 0);
  EXPECT_EQ(host.amounts.back().done, total);
  for (size_t i = 1; i < host.amounts.size(); ++i) EXPECT_LE(host.amounts[i - 1].done, host.amounts[i].done);
  EXPECT_EQ(host.progress.size(), 5u);
}

// Pieces written several at once give the very files one writer gives, byte for byte: pieces
// of one block and of several, scrambled or not, in subfolders, with the index in the last one.
TEST_F(SplitPlainTest, SeveralWritersWriteWhatOneWrites) {
  struct Case {
    const char* name;
    std::function<void(SplitRequest&)> set;
  };
  const Case cases[] = {
      {"plain with list and page", [](SplitRequest& r) { r.writeCrcList = r.writeHtmlPages = true; }},
      {"scrambled with password",
       [](SplitRequest& r) {
         r.scramble = true;
         r.password = "secret";
       }},
      {"subfolders of three pieces",
       [](SplitRequest& r) {
         r.scramble = r.writeCrcList = r.writeHtmlPages = r.useSubfolders = true;
         r.folderLimit = FolderLimit::PieceCount;
         r.folderLimitText = "3";
       }},
      {"index in the last piece",
       [](SplitRequest& r) {
         r.scramble = r.embedIndex = r.writeCrcList = true;
       }},
  };
  // Written once: its time goes into the index and seeds the scramble.
  Source((7 << 20) + 12345, 3);
  using Tree = std::map<std::string, std::vector<uint8_t>>;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree trees[2];
    for (int run = 0; run < 2; ++run) {
      const fs::path folder = tmp / (std::string(c.name) + std::to_string(run));
      fs::create_directories(folder);
      in = SplitRequest{};
      in.sourcePath = tmp / "src.bin";
      in.indexPath = folder / "set.KPX";
      in.smallestSizeText = "200";
      in.largestSizeText = "1600";
      in.extensionPattern = "*.pdf";
      c.set(in);
      host = ScriptedHost();
      runtimeRandom = RuntimeRandom(77);
      setRandom = SetRandom();
      writers = run == 0 ? 1 : 4;
      Run();
      ASSERT_EQ(host.reports.size(), 1u);
      EXPECT_EQ(host.reports[0].icon, IconKind::Information) << host.reports[0].text;
      for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) trees[run][fs::relative(e.path(), folder)] = ReadFile(e.path());
      }
    }
    EXPECT_GT(trees[0].size(), 6u);
    EXPECT_TRUE(trees[0] == trees[1]);
  }
}

// A piece name (prefix, short name, extension) of 311 bytes goes into the index; one of 312 is
// refused before anything is written. Index-only, since no file system takes a 311-byte name.
TEST_F(SplitPlainTest, PieceNamesUpTo311Bytes) {
  Source(2000);
  for (size_t length : {311, 312}) {
    SCOPED_TRACE(length);
    host = ScriptedHost();
    fs::remove(in.indexPath);
    in.namePrefix = std::string(length - 7, 'n');  // + "000" + ".pdf"
    Run(SplitMode::IndexOnly);
    if (length == 311) {
      ExpectReport("分割正常完成", false);
      const KpxIndex index = Index();
      ASSERT_TRUE(index.ok()) << DescribeKpxFault(index.fault);
      EXPECT_EQ(index.pieces[0].pieceName, in.namePrefix + "000.pdf");
    } else {
      ExpectReport("分割檔名太長了，最多只能有311個位元組");
      EXPECT_FALSE(fs::exists(in.indexPath));
    }
  }
}

// An extension list line holding a zero byte would name the file short of the name the index
// records: refused before anything is written.
TEST_F(SplitPlainTest, APieceNameWithAZeroByteIsRefused) {
  Source(2000);
  in.extensionPattern = std::string("*.ab\0cd", 8);
  Run();
  ExpectReport("這個分割檔名無法使用");
  EXPECT_FALSE(fs::exists(in.indexPath));
  EXPECT_FALSE(fs::exists(tmp / "p000.ab"));
}

TEST_F(SplitPlainTest, EmptyAndTooLargeSourcesAreRefused) {
  Source(0);
  in.embedIndex = true;
  Run();
  ExpectReport(in.sourcePath + "是空的檔案，沒有可以分割的資料");
  EXPECT_FALSE(fs::exists(in.indexPath));
  // By count, any count is more pieces than an empty source can give.
  host = ScriptedHost();
  in.splitBy = SplitBy::Count;
  in.pieceCountText = "1";
  Run();
  ExpectReport("快超過可以分割的最大個數");
  EXPECT_FALSE(fs::exists(in.indexPath));
  in.splitBy = SplitBy::Size;

  // A sparse file one byte beyond what 10,000 pieces below 2 GiB hold. Few file systems take a
  // file of 20 TB, even a sparse one: tmpfs does.
  host = ScriptedHost();
  std::string big = "/dev/shm/plova-too-large-XXXXXX";
  const int fd = ::mkstemp(big.data());
  if (fd < 0) GTEST_SKIP() << "no /dev/shm for a sparse file of 20 TB";
  const bool made = ::ftruncate(fd, MaxSplittableSize(0) + 1) == 0;
  ::close(fd);
  if (!made) {
    ::unlink(big.c_str());
    GTEST_SKIP() << "/dev/shm takes no sparse file of 20 TB";
  }
  in.sourcePath = big;
  Run();
  ::unlink(big.c_str());
  ExpectReport(big + "太大了，只能分割21,474,836,470,000 Byte以下的檔案");
  EXPECT_FALSE(fs::exists(in.indexPath));
}

TEST_F(SplitPlainTest, ZeroZeroZeroZeroNamingAllowsMoreThanAThousandPieces) {
  Source(1001);
  in.splitBy = SplitBy::Count;
  in.pieceCountText = "1001";
  in.naming = PieceNaming::Digits4;
  in.namePrefix = "";
  Run();
  ExpectReport("分割正常完成", false);
  const KpxIndex index = Index();
  ASSERT_EQ(index.pieces.size(), 1001u);
  EXPECT_EQ(index.pieces.front().pieceName, "0000.pdf");
  EXPECT_EQ(index.pieces.back().pieceName, "1000.pdf");
}

// More than 10000 pieces: refused before any piece; an old index of that name stays as it was.
TEST_F(SplitPlainTest, MoreThanTenThousandPiecesAreRefused) {
  Source(10001);
  WriteFile(in.indexPath, std::vector<uint8_t>{'o', 'l', 'd'});
  in.largestSizeText = "1";
  in.unit = SizeUnit::Byte;
  in.naming = PieceNaming::Digits4;
  Run();
  ExpectReport("超過分割的最大數目了");
  EXPECT_EQ(ReadTextFile(in.indexPath), "old");
  EXPECT_FALSE(fs::exists(tmp / "p0000.pdf"));
  EXPECT_TRUE(Temporaries().empty());
}

// A large source still has at most 10000 pieces, each below 2 GiB: a plan that cannot keep both
// is refused before anything is read, saying what would do. At the edge the plan is taken (and
// the run ends at the CRC list, which cannot be made there, before it reads the source).
TEST_F(SplitPlainTest, LargeSourcesSayTheSmallestPlanThatWorks) {
  struct Case {
    const char* what;
    int64_t source;
    SplitBy by;
    const char* number;   // the piece size in Byte, or the count
    const char* message;  // empty: the plan is taken
  };
  constexpr int64_t FourGiB5 = (int64_t{1} << 32) + 5;
  const Case cases[] = {
      {"by size, too small", FourGiB5, SplitBy::Size, "429496",
       "超過分割的最大數目了（每個分割檔案至少要429,497 Byte）"},
      {"by size, just enough", FourGiB5, SplitBy::Size, "429497", ""},
      {"by count, too few", FourGiB5, SplitBy::Count, "2",
       "分割大小尺寸太大了，每個分割檔案必須小於2GByte（至少要分割3個）"},
      {"by count, just enough", FourGiB5, SplitBy::Count, "3", ""},
      {"2 GiB by count 1", int64_t{1} << 31, SplitBy::Count, "1",
       "分割大小尺寸太大了，每個分割檔案必須小於2GByte（至少要分割2個）"},
      {"below 2 GiB by count 1", (int64_t{1} << 31) - 1, SplitBy::Count, "1", ""},
  };
  fs::create_directory(tmp / "set.crc");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host = ScriptedHost();
    in.splitBy = c.by;
    in.unit = SizeUnit::Byte;
    in.smallestSizeText = in.largestSizeText = in.pieceCountText = c.number;
    in.naming = PieceNaming::Digits4;
    in.writeCrcList = true;
    const int fd = ::open(in.sourcePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, c.source), 0);  // sparse: nothing is filled
    ::close(fd);
    Run();
    ExpectReport(c.message[0] != '\0' ? c.message : tmp / "set.crc" + "無法開啟");
    EXPECT_FALSE(fs::exists(in.indexPath));
    EXPECT_TRUE(Temporaries().empty());
  }
}

TEST_F(SplitPlainTest, MissingFolderIsMadeOnlyWithConsent) {
  Source(5000);
  in.indexPath = tmp / "new/deeper/set.KPX";
  host.yesNoAnswers = {false};
  Run();
  ExpectReport("分割已經停下來了");
  EXPECT_FALSE(fs::exists(tmp / "new"));

  host = ScriptedHost();
  host.yesNoAnswers = {true};
  Run();
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0], "沒有看到分割位置的目錄\n請問現在可以動工了嗎?");
  ExpectReport("分割正常完成", false);
  EXPECT_TRUE(fs::exists(tmp / "new/deeper/p000.pdf"));
}

// An index named without a folder goes, with its pieces, into the current folder.
TEST_F(SplitPlainTest, IndexWithoutFolderUsesTheCurrentFolder) {
  Source(5000);
  const fs::path before = fs::current_path();
  fs::current_path(tmp.path());
  in.indexPath = "bare.KPX";
  Run();
  fs::current_path(before);
  ExpectReport("分割正常完成", false);
  EXPECT_TRUE(fs::exists(tmp / "bare.KPX"));
  EXPECT_TRUE(fs::exists(tmp / "p000.pdf"));
  EXPECT_TRUE(fs::exists(tmp / "p001.pdf"));
}

// Subfolders by file count (both numbering starts) and by size; a limit below the largest
// piece is refused before any piece is written.
TEST_F(SplitPlainTest, SubfoldersByCountAndBySize) {
  const struct {
    FolderLimit kind;
    const char* limit;
    SubfolderNaming format;
    const char* pieceSize;
    std::vector<std::string> folders;  // of each piece
  } cases[] = {
      {FolderLimit::PieceCount, "3", SubfolderNaming::Digits1From0, "1", {"0", "0", "0", "1", "1", "1", "2"}},
      {FolderLimit::PieceCount, "3", SubfolderNaming::Digits2From1, "1", {"01", "01", "01", "02", "02", "02", "03"}},
      {FolderLimit::Size, "1", SubfolderNaming::Digits3From0, "400", {"000", "000", "001", "001", "002", "002", "003"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    host = ScriptedHost();
    Source(c.kind == FolderLimit::PieceCount ? 7 * 1024 : 2800 * 1024);
    in.useSubfolders = true;
    in.folderLimit = c.kind;
    in.folderLimitText = c.limit;
    in.subfolderNaming = c.format;
    in.smallestSizeText = in.largestSizeText = c.pieceSize;
    in.writeHtmlPages = true;
    Run();
    ExpectReport("分割正常完成", false);
    const KpxIndex index = Index();
    ASSERT_EQ(index.pieces.size(), c.folders.size());
    std::vector<std::string> paths;
    for (size_t i = 0; i < c.folders.size(); ++i) {
      paths.push_back(tmp / (c.folders[i] + "/" + index.pieces[i].pieceName));
      EXPECT_FALSE(fs::exists(tmp / index.pieces[i].pieceName));
    }
    EXPECT_EQ(Joined(index, paths), source);
    // One page per subfolder, listing its own pieces, none beside the index.
    EXPECT_FALSE(fs::exists(tmp / "index.html"));
    const std::string page = ReadTextFile(tmp / (c.folders[0] + "/index.html"));
    EXPECT_NE(page.find("<A HREF=\"" + index.pieces[0].pieceName + "\">"), std::string::npos);
    EXPECT_EQ(page.find(index.pieces.back().pieceName), std::string::npos);
    EXPECT_NE(page.find("</HTML>"), std::string::npos);
    for (const auto& f : c.folders) fs::remove_all(tmp / f);
  }

  host = ScriptedHost();
  Source(3 * 1048576);
  in.folderLimit = FolderLimit::Size;
  in.folderLimitText = "1";
  in.smallestSizeText = in.largestSizeText = "2";
  in.unit = SizeUnit::MByte;
  Run();
  ExpectReport("不好意思,子目錄的容量太小了");
  EXPECT_FALSE(fs::exists(tmp / "000"));
}

// Index-only: no piece and no folder, but the complete index, CRC list and an entry-less page.
TEST_F(SplitPlainTest, IndexOnlyWritesTheIndexAndCrcListAlone) {
  Source(10);
  in.splitBy = SplitBy::Count;
  in.pieceCountText = "3";
  in.writeCrcList = true;
  in.writeHtmlPages = true;
  Run(SplitMode::IndexOnly);
  ExpectReport("分割正常完成", false);
  const KpxIndex index = Index();
  ASSERT_TRUE(index.ok());
  ASSERT_EQ(index.pieces.size(), 3u);
  for (const auto& p : index.pieces) EXPECT_FALSE(fs::exists(tmp / p.pieceName));

  std::string expected =
      "Name             CRC   Bytes\r\n"
      "---------------  ----  -------\r\n";
  char line[64];
  for (int i = 0, at = 0; i < 3; at += static_cast<int>(index.pieces[i].dataSize), ++i) {
    const int size = static_cast<int>(index.pieces[i].dataSize);
    std::snprintf(line, sizeof line, "p%03d.pdf  %04X  %d\r\n", i, Crc16(source.data() + at, size), size);
    expected += line;
  }
  expected += "------------------------------\r\n總計  3 個檔案10 Bytes\r\n";
  EXPECT_EQ(ReadTextFile(tmp / "set.crc"), expected);
  const std::string page = ReadTextFile(tmp / "index.html");
  EXPECT_EQ(page.find("<A HREF"), std::string::npos);
  EXPECT_NE(page.find("</HTML>"), std::string::npos);

  // With subfolders an index-only run makes none.
  host = ScriptedHost();
  in.useSubfolders = true;
  in.folderLimit = FolderLimit::PieceCount;
  in.folderLimitText = "1";
  Run(SplitMode::IndexOnly);
  ExpectReport("分割正常完成", false);
  EXPECT_FALSE(fs::exists(tmp / "0"));
}

// The same inputs and the same planning draws give the same index bytes with or without pieces.
TEST_F(SplitPlainTest, IndexOnlyIndexEqualsTheFullSplitsIndex) {
  Source(300000);
  in.smallestSizeText = "3";
  in.largestSizeText = "20";
  in.naming = PieceNaming::Random;
  in.randomExtension = true;
  in.extensionPattern = "*.zip";
  in.foundExtIndex = std::nullopt;
  in.scramble = true;
  in.password = "secret";
  in.writeCrcList = true;
  runtimeRandom = RuntimeRandom(99);
  Run(SplitMode::IndexOnly);
  ExpectReport("分割正常完成", false);
  const auto indexOnly = ReadFile(in.indexPath);
  const auto crcOnly = ReadFile(tmp / "set.crc");

  host = ScriptedHost();
  runtimeRandom = RuntimeRandom(99);
  Run();
  ExpectReport("分割正常完成", false);
  EXPECT_EQ(ReadFile(in.indexPath), indexOnly);
  EXPECT_EQ(ReadFile(tmp / "set.crc"), crcOnly);
  const KpxIndex index = Index();
  ASSERT_TRUE(index.ok());
  for (size_t i = 1; i < index.pieces.size(); ++i) {
    EXPECT_LT(CompareNamesIgnoringCase(index.pieces[i - 1].pieceName, index.pieces[i].pieceName), 0);
  }
}

// A scrambled, password-protected set unscrambles with the stream a reader seeds from the index
// and the password it verified.
TEST_F(SplitPlainTest, ScrambledSetUnscramblesWithTheReadersStream) {
  Source(50000);
  in.smallestSizeText = "5";
  in.largestSizeText = "9";
  in.scramble = true;
  in.password = "%E5AF86";
  Run();
  ExpectReport("分割正常完成", false);
  const KpxIndex index = Index();
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(index.header.scramble, 3);
  EXPECT_EQ(index.header.flags, 0x220);
  ASSERT_EQ(index.password.kind, PasswordRecordKind::Digest);

  uint16_t key = 0;
  ASSERT_EQ(VerifyPasswordDigest(DecodeHexPassword(in.password), index.password.digest.passwordDigest, true,
                                 index.password.digest.passwordCrc, key),
            PasswordMatch::Match);
  EXPECT_EQ(key, out.passwordKey);
  std::vector<uint8_t> stored = Joined(index, PathsBesideIndex(index));
  EXPECT_NE(stored, source);
  SetRandom reader;
  SeedSetStream(reader, index.header, index.sourceName, key);
  for (size_t at = 0, i = 0; i < index.pieces.size(); at += index.pieces[i].dataSize, ++i) {
    ScrambleStream(stored.data() + at, index.pieces[i].dataSize, 2, index.header.pieceCount & 0xFF, reader);
  }
  EXPECT_EQ(stored, source);
  EXPECT_EQ(index.sourceCrc, Crc16(source.data(), source.size()));
}

// Embedding: no index file stays, the last piece carries it and its length, and the CRC list
// shows the finished file with the English totals.
TEST_F(SplitPlainTest, EmbeddedIndexRidesInTheLastPiece) {
  Source(10);
  in.splitBy = SplitBy::Count;
  in.pieceCountText = "3";
  in.writeCrcList = true;
  runtimeRandom = RuntimeRandom(5);
  Run(SplitMode::IndexOnly);
  const auto indexBytes = ReadFile(in.indexPath);
  fs::remove(in.indexPath);

  host = ScriptedHost();
  in.embedIndex = true;
  Run();
  ExpectReport("分割正常完成。\n分割資料是p002.pdf 裡面有外掛埋入", false);
  EXPECT_FALSE(fs::exists(in.indexPath));
  const auto last = ReadFile(tmp / "p002.pdf");
  ASSERT_EQ(last.size(), 3 + indexBytes.size() + 4);

  EmbeddedState state;
  LoadEmbeddedIndex(tmp / "p002.pdf", state);
  EXPECT_EQ(state.EmbeddedExtra, static_cast<int64_t>(indexBytes.size() + 4));
  EXPECT_EQ(state.index, indexBytes);

  const std::string crc = ReadTextFile(tmp / "set.crc");
  char line[64];
  std::snprintf(line, sizeof line, "p002.pdf  %04X  %zu\r\n", Crc16(last.data(), last.size()), last.size());
  EXPECT_NE(crc.find(line), std::string::npos) << crc;
  EXPECT_NE(crc.find("Total  3 Files  " + std::to_string(7 + last.size()) + " Bytes\r\n"), std::string::npos)
      << crc;
}

// A stop takes away what the run made (pieces, pages, temporaries, folders it made) and leaves
// every name that was there before: a file the run replaced is kept, a folder with a file of
// someone else in it stays. The index and the CRC list never take their names.
TEST_F(SplitPlainTest, StopRemovesWhatTheRunMade) {
  auto pathsIn = [this] {
    std::set<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(tmp.path())) paths.insert(e.path().string());
    return paths;
  };
  const struct {
    const char* what;
    bool subfolders;
    int stopAfter;
    const char* report;  // empty: not compared
  } cases[] = {
      {"beside the index", false, 1, "分割處理被打斷了\n這次製作的1個檔案已經刪除了"},
      {"in subfolders", true, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host = ScriptedHost();
    Source(5 * 4096);
    in.writeCrcList = true;
    in.writeHtmlPages = true;
    in.useSubfolders = c.subfolders;
    in.folderLimit = FolderLimit::PieceCount;
    in.folderLimitText = "1";
    WriteFile(tmp / "keep.txt", "mine");
    if (c.subfolders) {
      fs::create_directory(tmp / "0");
      WriteFile(tmp / "0/old.txt", "mine");
    } else {
      WriteFile(tmp / "p000.pdf", "an older file of the piece's name");
    }
    const auto before = pathsIn();
    host.stopAfterPolls = c.stopAfter;
    Run();
    ASSERT_EQ(host.reports.size(), 1u);
    if (*c.report) {
      EXPECT_EQ(host.reports[0].text, c.report);
    }
    EXPECT_EQ(pathsIn(), before);
    EXPECT_TRUE(out.piecePaths.empty());
    EXPECT_EQ(ReadTextFile(tmp / "keep.txt"), "mine");
    for (const char* name : {"keep.txt", "p000.pdf", "0"}) fs::remove_all(tmp / name);
  }
}

// A piece, the index or the CRC list that would replace the source is refused before the index
// is created, also through a subfolder or a second name of the same file.
TEST_F(SplitPlainTest, NothingReplacesTheSource) {
  const struct {
    const char* what;
    std::string source;  // relative to the temporary folder
    std::string link;    // a hard link to the source, or empty
    bool subdirs;
    bool crc;
    std::string htmlDef;   // with HTML pages when not empty
    std::string expected;  // the end of the message
  } cases[] = {
      {"piece named like the source", "p000.pdf", "", false, false, "", "/p000.pdf與原始檔案相同，無法寫入"},
      {"piece in a subfolder", "0/p000.pdf", "", true, false, "", "/0/p000.pdf與原始檔案相同，無法寫入"},
      {"piece over a hard link", "src.bin", "p001.pdf", false, false, "",
       "/p001.pdf與原始檔案相同，無法寫入"},
      {"CRC list", "set.crc", "", false, true, "", "/set.crc與原始檔案相同，無法寫入"},
      {"index over a hard link", "src.bin", "set.KPX", false, false, "", "這個KPX檔名無法使用"},
      {"index page", "index.html", "", false, false, "[System]\r\nnum=1\r\n",
       "/index.html與原始檔案相同，無法寫入"},
      // The page a second pattern may link to, in a subfolder.
      {"linked page", "0/src.bin", "", true, false, "[System]\r\nnum=3\r\n[ptn2]\r\nlinkname=src.bin\r\n",
       "/0/src.bin與原始檔案相同，無法寫入"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host = ScriptedHost();
    fs::remove_all(tmp / "0");
    for (const char* name : {"p000.pdf", "p001.pdf", "set.KPX", "set.crc", "src.bin"}) fs::remove(tmp / name);
    in.sourcePath = tmp / c.source;
    fs::create_directories(fs::path(in.sourcePath).parent_path());
    Source(10000);
    if (!c.link.empty()) fs::create_hard_link(in.sourcePath, tmp / c.link);
    in.useSubfolders = c.subdirs;
    in.folderLimit = FolderLimit::PieceCount;
    in.folderLimitText = "5";
    in.writeCrcList = c.crc;
    in.writeHtmlPages = !c.htmlDef.empty();
    WriteFile(data_ + "/html.def", c.htmlDef);
    Run();
    ASSERT_EQ(host.reports.size(), 1u);
    const std::string& text = host.reports[0].text;
    EXPECT_TRUE(EndsWith(text, c.expected)) << text;
    EXPECT_EQ(ReadFile(in.sourcePath), source);
    if (c.link != "set.KPX") {
      EXPECT_FALSE(fs::exists(tmp / "set.KPX"));
    }
  }

  // Index-only writes no pieces, so a source named like a piece is no obstacle.
  host = ScriptedHost();
  fs::remove(tmp / "set.KPX");
  in.sourcePath = tmp / "p000.pdf";
  in.writeCrcList = false;
  in.useSubfolders = false;
  in.writeHtmlPages = false;
  Source(10000);
  Run(SplitMode::IndexOnly);
  ExpectReport("分割正常完成", false);
  EXPECT_EQ(ReadFile(in.sourcePath), source);
}

// A piece must not replace the index or the CRC list of its own run either.
TEST_F(SplitPlainTest, PieceNamedLikeTheIndexIsRefused) {
  Source(10000);
  in.indexPath = tmp / "p000.pdf";
  Run();
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0].text, tmp / "p000.pdf與KPX檔案或CRC檔案相同，無法寫入");
  EXPECT_FALSE(fs::exists(tmp / "p000.pdf"));
}

// Nor may an HTML page beside the index write over the index or the CRC list.
TEST_F(SplitPlainTest, PageNamedLikeTheIndexOrCrcListIsRefused) {
  const struct {
    const char* what;
    std::string index;
    std::string htmlDef;
    std::string page;
  } cases[] = {
      {"index named index.html", "index.html", "", "index.html"},
      {"linked page named like the CRC list", "set.KPX",
       "[System]\r\nnum=1\r\n[Ptn0]\r\nlinkname=set.crc\r\n", "set.crc"},
      {"linked page named like the index", "set.KPX", "[System]\r\nnum=1\r\n[Ptn0]\r\nlinkname=set.KPX\r\n",
       "set.KPX"},
  };
  Source(10000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host = ScriptedHost();
    in.indexPath = tmp / c.index;
    in.writeCrcList = true;
    in.writeHtmlPages = true;
    WriteFile(data_ + "/html.def", c.htmlDef);
    Run();
    ExpectReport(tmp / c.page + "與KPX檔案或CRC檔案相同，無法寫入");
    EXPECT_FALSE(fs::exists(in.indexPath));
  }
}

// A piece file that cannot be created is reported with its path once its record is in the index.
TEST_F(SplitPlainTest, UnwritablePieceIsReported) {
  Source(10000);
  fs::create_directory(tmp / "p001.pdf");
  fs::create_directory(tmp / "p001.pdf/keep");  // a folder in the way cannot be removed
  in.writeCrcList = true;
  Run();
  ExpectReport(tmp / "p001.pdf無法寫入");
  EXPECT_TRUE(fs::is_directory(tmp / "p001.pdf/keep"));
  EXPECT_FALSE(fs::exists(in.indexPath)) << "an index without its pieces never takes its name";
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_FALSE(fs::exists(tmp / "set.crc"));
}

}  // namespace
}  // namespace plova
