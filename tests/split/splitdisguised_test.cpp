// The disguised split: every piece file is a plugin picture followed by its data, and the index
// records which picture and how long it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "format/Crc16.h"
#include "format/EmbeddedIndex.h"
#include "format/KpxReader.h"
#include "format/PiecePlanning.h"
#include "format/SetRandom.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "plugin/KpgFile.h"
#include "split/PieceDisguise.h"
#include "split/SplitPlain.h"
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

// Three pictures: a PNG, a JPEG and one stored without extension; 150 is the largest.
LoadedPlugin MakePlugin() {
  std::vector<KpgEntry> entries = {
      {"png", PatternBytes(100, 1)}, {"jpg", PatternBytes(150, 2)}, {"", PatternBytes(60, 3)}};
  PluginLoad load = LoadPluginBytes(EncodePluginFile("pictures", entries), "flowers");
  EXPECT_TRUE(load.ok()) << load.detail;
  return std::move(load.plugin);
}

class SplitDisguisedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tmp / "data");
    in.sourcePath = tmp / "src.bin";
    in.indexPath = tmp / "set.KPX";
    in.unit = SizeUnit::Byte;
    in.smallestSizeText = "400";
    in.largestSizeText = "400";
    in.namePrefix = "p";
    in.extensionPattern = "*.pdf";
    in.folderLimitText = "30";
    in.pluginName = "flowers";
  }

  void Source(size_t size) {
    source = PatternBytes(size, 9);
    WriteFile(in.sourcePath, source);
  }

  void Run(SplitMode mode = SplitMode::Full, const LoadedPlugin* with = nullptr) {
    host = ScriptedHost();
    host.yesNoAnswers = answers;
    SplitContext ctx{host, runtimeRandom, setRandom, tmp / "data", HtmlReseed::Keep, {}};
    ctx.plugin = with ? with : &plugin;
    SplitDisguised(mode, in, ctx, out);
  }

  void ExpectReport(const std::string& text, const char* caption = "分割錯誤") {
    ASSERT_EQ(host.reports.size(), 1u) << (host.reports.empty() ? "" : host.reports[0].text);
    EXPECT_EQ(host.reports[0].text, text);
    EXPECT_EQ(host.reports[0].caption, caption);
  }
  void ExpectDone() { ExpectReport("分割正常完成", "分割結束"); }

  // Checks every piece file is its picture followed by its data and returns the data, joined.
  std::vector<uint8_t> DataParts(const KpxIndex& index, int64_t lastExtra = 0) {
    std::vector<uint8_t> all;
    for (size_t i = 0; i < index.pieces.size(); ++i) {
      const PieceRecord& r = index.pieces[i];
      SCOPED_TRACE(r.pieceName);
      const auto file = ReadFile(tmp / r.pieceName);
      const int64_t extra = i + 1 == index.pieces.size() ? lastExtra : 0;
      EXPECT_EQ(r.headerSize, PluginEntrySize(plugin, r.headerIndex));
      EXPECT_EQ(static_cast<int64_t>(file.size()), int64_t{r.headerSize} + r.dataSize + extra);
      if (static_cast<int64_t>(file.size()) < int64_t{r.headerSize} + r.dataSize) continue;
      EXPECT_TRUE(
          std::equal(file.begin(), file.begin() + r.headerSize, PluginEntryData(plugin, r.headerIndex)));
      EXPECT_EQ(Crc16(file.data() + r.headerSize, static_cast<size_t>(r.dataSize)), r.dataCrc);
      all.insert(all.end(), file.begin() + r.headerSize, file.begin() + r.headerSize + r.dataSize);
    }
    return all;
  }

  TempDir tmp;
  LoadedPlugin plugin = MakePlugin();
  ScriptedHost host;
  std::deque<bool> answers;
  RuntimeRandom runtimeRandom{4242};
  SetRandom setRandom;
  SplitRequest in;
  SplitOutputs out;
  std::vector<uint8_t> source;
};

// In turn the pictures go 0, 1, 2, 0, ...; each piece file has the drawn size (picture + data),
// takes its picture's extension, and the index is a disguised set naming the plugin.
TEST_F(SplitDisguisedTest, PicturesInTurnAndPieceFilesOfTheDrawnSize) {
  Source(2 * (300 + 250 + 340) + 300);
  Run();
  ExpectDone();
  const KpxIndex index = ReadKpxIndex(in.indexPath);
  ASSERT_TRUE(index.ok()) << DescribeKpxFault(index.fault);
  EXPECT_EQ(index.header.setKind(), DisguisedSet);
  EXPECT_EQ(index.header.flags, 0x0001);
  EXPECT_EQ(index.pluginName, "flowers");
  ASSERT_EQ(index.pieces.size(), 7u);
  const char* names[] = {"p000.png", "p001.jpg", "p002.", "p003.png", "p004.jpg", "p005.", "p006.png"};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(index.pieces[i].headerIndex, static_cast<int32_t>(i % 3));
    EXPECT_EQ(index.pieces[i].pieceName, names[i]);
    EXPECT_EQ(fs::file_size(tmp / names[i]), 400u);
  }
  EXPECT_EQ(index.pieces[6].headerIndex, 0);
  EXPECT_EQ(DataParts(index), source);
  EXPECT_EQ(index.sourceCrc, Crc16(source.data(), source.size()));
}

// By count the pictures do not change the data sizes; a fixed or random extension replaces the
// picture's own.
TEST_F(SplitDisguisedTest, ByCountAndChosenExtensions) {
  Source(10);
  in.splitBy = SplitBy::Count;
  in.pieceCountText = "3";
  in.fixedExtension = true;
  in.extensionPattern = "*.gif";
  Run();
  ExpectDone();
  KpxIndex index = ReadKpxIndex(in.indexPath);
  ASSERT_EQ(index.pieces.size(), 3u);
  EXPECT_EQ(index.pieces[0].dataSize, 4);
  EXPECT_EQ(index.pieces[1].dataSize, 3);
  EXPECT_EQ(index.pieces[2].dataSize, 3);
  EXPECT_EQ(index.pieces[2].pieceName, "p002.gif");
  EXPECT_EQ(DataParts(index), source);

  in.randomExtension = true;
  in.extensionList = {"*.zip", "*.rar"};
  in.foundExtIndex = std::nullopt;
  Run();
  ExpectDone();
  index = ReadKpxIndex(in.indexPath);
  for (const auto& p : index.pieces) {
    const std::string ext = ExtensionPart(p.pieceName);
    EXPECT_TRUE(ext == ".gif" || ext == ".zip" || ext == ".rar") << p.pieceName;
  }
}

// The smallest size must hold the largest picture; exactly its size is accepted, and a drawn size
// that leaves no data carries one data byte (a piece without data could not be read back).
TEST_F(SplitDisguisedTest, SmallestSizeAgainstTheLargestPicture) {
  Source(100);
  in.smallestSizeText = in.largestSizeText = "149";
  Run();
  ExpectReport(" 您偽裝外掛的大小比分割大小還要大");
  EXPECT_FALSE(fs::exists(in.indexPath));

  in.smallestSizeText = in.largestSizeText = "0";
  Run();
  ExpectReport("請指定分割大小尺寸", "分割錯誤  ");

  in.smallestSizeText = in.largestSizeText = "150";
  Run();
  ExpectDone();
  const KpxIndex index = ReadKpxIndex(in.indexPath);
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(index.pieces[0].dataSize, 50);  // 150 - the 100-byte picture
  EXPECT_EQ(index.pieces[1].dataSize, 1);   // the 150-byte picture fills the size alone
  EXPECT_EQ(DataParts(index), source);

  // In KByte, a picture of 1500 bytes needs a smallest size of 2: one KByte leaves it no room.
  PluginLoad big = LoadPluginBytes(EncodePluginFile("big", {{"png", PatternBytes(1500, 4)}}), "flowers");
  ASSERT_TRUE(big.ok()) << big.detail;
  in.unit = SizeUnit::KByte;
  in.smallestSizeText = in.largestSizeText = "1";
  Run(SplitMode::Full, &big.plugin);
  ExpectReport(" 您偽裝外掛的大小比分割大小還要大");
  in.smallestSizeText = in.largestSizeText = "2";
  Run(SplitMode::Full, &big.plugin);
  ExpectDone();
}

// Without a loaded plugin nothing is written and the window is told to show the settings tab.
// The minima of a large source leave room for the largest picture (150 bytes): by size the
// smallest piece file holds a ten-thousandth of the source and a picture, by count every piece
// file stays below 2 GiB with its picture. Both are refused before the source is read.
TEST_F(SplitDisguisedTest, LargeSourceMinimaCountThePicture) {
  const int fd = ::open(in.sourcePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, int64_t{2} * MaxDataSize - 100), 0);  // sparse
  ::close(fd);
  in.naming = PieceNaming::Digits4;
  in.smallestSizeText = in.largestSizeText = "429497";  // enough for the data, not for a picture too
  Run();
  ExpectReport("超過分割的最大數目了（每個分割檔案至少要429,647 Byte）");
  in.splitBy = SplitBy::Count;
  in.pieceCountText = "2";
  Run();
  ExpectReport("分割大小尺寸太大了，每個分割檔案必須小於2GByte（至少要分割3個）");
  EXPECT_FALSE(fs::exists(in.indexPath));
}

TEST_F(SplitDisguisedTest, RefusedWithoutAPlugin) {
  Source(100);
  const LoadedPlugin none;
  Run(SplitMode::Full, &none);
  ExpectReport("請指定要使用的外掛");
  EXPECT_TRUE(out.pluginMissing);
  EXPECT_FALSE(fs::exists(in.indexPath));
  Run();
  EXPECT_FALSE(out.pluginMissing);
}

// The CRC list describes the whole piece files; the index's dataCrc only their data. With random
// pictures the index-only run writes the same index and list as the full split.
TEST_F(SplitDisguisedTest, CrcListOfWholeFilesAndIndexOnlyEqualsFull) {
  Source(3000);
  in.smallestSizeText = "300";
  in.largestSizeText = "500";
  in.randomPictures = true;
  in.writeCrcList = true;
  in.scramble = true;
  in.password = "pw";
  runtimeRandom = RuntimeRandom(7);
  Run(SplitMode::IndexOnly);
  ExpectDone();
  const auto indexOnly = ReadFile(in.indexPath);
  const auto listOnly = ReadTextFile(tmp / "set.crc");
  KpxIndex index = ReadKpxIndex(in.indexPath);
  for (const auto& p : index.pieces) EXPECT_FALSE(fs::exists(tmp / p.pieceName));

  runtimeRandom = RuntimeRandom(7);
  Run();
  ExpectDone();
  EXPECT_EQ(ReadFile(in.indexPath), indexOnly);
  const std::string list = ReadTextFile(tmp / "set.crc");
  EXPECT_EQ(list, listOnly);
  index = ReadKpxIndex(in.indexPath);
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(index.header.flags, 0x0221);
  int64_t total = 0;
  bool pictures[3] = {};
  for (const auto& p : index.pieces) {
    const auto file = ReadFile(tmp / p.pieceName);
    pictures[p.headerIndex] = true;
    total += static_cast<int64_t>(file.size());
    char line[64];
    std::snprintf(line, sizeof line, "%s  %04X  %zu\r\n", p.pieceName.c_str(),
                  Crc16(file.data(), file.size()), file.size());
    EXPECT_NE(list.find(line), std::string::npos) << line;
    EXPECT_EQ(HeaderCrc(plugin, p.headerIndex, p.dataCrc, p.dataSize), Crc16(file.data(), file.size()));
  }
  EXPECT_TRUE(pictures[0] && pictures[1] && pictures[2]);
  EXPECT_NE(list.find(WithThousands(total) + " Bytes"), std::string::npos) << list;
}

// Embedded: the last piece is picture + data + index, and its CRC line is of that file.
TEST_F(SplitDisguisedTest, EmbeddedIndexAfterTheLastPiecesData) {
  Source(1000);
  in.embedIndex = true;
  in.writeCrcList = true;
  Run();
  const KpxIndex planned = [&] {
    EmbeddedState state;
    const auto last = tmp / "p003.png";
    LoadEmbeddedIndex(last, state);
    EXPECT_TRUE(state.present());
    KpxReader reader;
    reader.OpenMemory(state.index.data(), state.index.size());
    KpxIndex read = ReadKpxIndex(reader);
    EXPECT_EQ(fs::file_size(last),
              100 + static_cast<size_t>(read.pieces.back().dataSize) + state.index.size() + 4);
    return read;
  }();
  ExpectReport("分割正常完成。\n分割資料是p003.png 裡面有外掛埋入", "分割結束");
  EXPECT_FALSE(fs::exists(in.indexPath));
  ASSERT_TRUE(planned.ok());
  const auto last = ReadFile(tmp / "p003.png");
  char line[64];
  std::snprintf(line, sizeof line, "p003.png  %04X  %zu\r\n", Crc16(last.data(), last.size()), last.size());
  EXPECT_NE(ReadTextFile(tmp / "set.crc").find(line), std::string::npos);
}

// Subfolders count picture and data; the capacity check compares the data alone. The folder
// question and the capacity refusal have their own texts.
TEST_F(SplitDisguisedTest, SubfoldersCountTheWholePieceFile) {
  // The size is the piece file's, picture (60 to 150 bytes) and data. Two pieces' data fit in a
  // folder of 1 MiB, two whole piece files do not: each piece gets a folder of its own.
  constexpr size_t pieceFile = 1048576 / 2 + 30;
  Source(4 * (pieceFile - 150));
  in.useSubfolders = true;
  in.folderLimit = FolderLimit::Size;
  in.folderLimitText = "1";
  in.smallestSizeText = in.largestSizeText = std::to_string(pieceFile);
  in.indexPath = tmp / "out/set.KPX";
  answers = {true};
  Run();
  ExpectDone();
  EXPECT_EQ(host.questions, std::vector<std::string>{"沒有看到分割位置的目錄\n借問現在可以動工了嗎?"});
  const KpxIndex index = ReadKpxIndex(in.indexPath);
  ASSERT_GE(index.pieces.size(), 4u);
  // The last piece holds the rest and may share a folder; the three before it are whole.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(fs::exists(tmp / ("out/" + std::to_string(i) + "/" + index.pieces[i].pieceName))) << i;
  }

  // Data alone above the folder limit is refused.
  in.smallestSizeText = in.largestSizeText = std::to_string(1048576 + 200);
  Run();
  ExpectReport("不好意思 子目錄的容量太小了", "分割錯誤  ");
}

// A stop asked for during the last piece still ends the run as stopped, without its index, and
// takes the pieces it made away.
TEST_F(SplitDisguisedTest, StopDuringTheLastPiece) {
  Source(3 * 300);
  in.splitBy = SplitBy::Count;
  in.pieceCountText = "3";
  ScriptedHost stopping;
  stopping.stopAfterPolls = 2;
  SplitContext ctx{stopping, runtimeRandom, setRandom, tmp / "data", HtmlReseed::Keep, {}};
  ctx.plugin = &plugin;
  SplitDisguised(SplitMode::Full, in, ctx, out);
  ASSERT_EQ(stopping.reports.size(), 1u);
  EXPECT_EQ(stopping.reports[0].text, "分割處理被打斷了\n這次製作的3個檔案已經刪除了");
  EXPECT_FALSE(fs::exists(in.indexPath));
  EXPECT_TRUE(out.piecePaths.empty());
}

}  // namespace
}  // namespace plova
