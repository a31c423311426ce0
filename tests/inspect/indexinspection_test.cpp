/*
 * Feeds InspectIndex files built in a temporary folder and checks both the result it returns and
 * the messages it leaves with the ScriptedHost. The files come mostly from one fixture index,
 * encoded and then written whole, cut short, altered or embedded in a piece. A file that is not
 * recognised gives an unfilled result in silence, while damage after the texts gives one message
 * and keeps what was read before it. The join tab fills the grid only; the re-split tab goes on to
 * the piece records. Reports add up in a host, so tests that count them use a fresh one.
 */
#include "inspect/IndexInspection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "format/EmbeddedIndex.h"
#include "format/Kpx.h"
#include "format/KpxWriter.h"
#include "platform/TextCodec.h"
#include "support/KpxFixtures.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::PatternBytes;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

// An index of `count` pieces named "part.000"..., of sizes 100, 101, ..., in the given flags form.
KpxIndex MakeIndex(int count, uint16_t flags = 0) {
  // The kind bits of flags also decide whether the pieces are made in the disguised form, so the
  // header and the piece records of a fixture cannot disagree.
  return test::FixtureIndex(flags,
                            test::FixturePieces(count, "part", 100, (flags & SetKindMask) == DisguisedSet));
}

InspectionResult Inspect(const std::string& path, InspectionTab tab, ScriptedHost& host) {
  return InspectIndex({path, tab}, host);
}

std::vector<std::string> Names(const InspectionResult& r) {
  std::vector<std::string> names;
  for (const InspectedPiece& p : r.pieces) names.push_back(p.displayName);
  return names;
}

TEST(IndexInspection, StaysSilentUntilTheTextNamesAnIndex) {
  TempDir dir;
  const std::string kpx = dir / "set.kpx";
  ASSERT_TRUE(WriteKpxIndexFile(kpx, MakeIndex(3)));
  // Things a box can name on the way that are not an index.
  const auto bytes = EncodeKpxIndex(MakeIndex(3));
  WriteFile(dir / "short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 23));
  WriteFile(dir / "magic", std::string("KPY") + std::string(40, '\0'));
  // Ends 5 bytes into the texts: the comment's 2-byte length says 9, but only 3 of its characters
  // follow.
  WriteFile(dir / "notext", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 24 + 5));
  WriteFile(dir / "empty", std::string());

  for (InspectionTab tab : {InspectionTab::Join, InspectionTab::ReSplit}) {
    ScriptedHost host;
    // Typing the name letter by letter passes through the folder and many missing names.
    for (size_t n = 0; n < kpx.size(); ++n) {
      InspectionResult r = Inspect(kpx.substr(0, n), tab, host);
      EXPECT_FALSE(r.filled) << kpx.substr(0, n);
      EXPECT_TRUE(r.pieces.empty());
    }
    for (const char* name : {"short", "magic", "notext", "empty"}) {
      EXPECT_FALSE(Inspect(dir / name, tab, host).filled) << name;
    }
    EXPECT_TRUE(host.reports.empty());
    InspectionResult r = Inspect(kpx, tab, host);
    EXPECT_TRUE(r.filled);
    EXPECT_TRUE(host.reports.empty());
  }
}

TEST(IndexInspection, FillsTheGridAndPieces) {
  TempDir dir;
  KpxIndex index = MakeIndex(3, 0x0220);
  // The pieces add up to 100 + 101 + 102 = 303 bytes, not to this size. The grid shows what the
  // header says, and the mismatch brings no report.
  index.header.sourceSize = 1048576;
  ASSERT_TRUE(WriteKpxIndexFile(dir / "set.kpx", index));

  ScriptedHost host;
  InspectionResult join = Inspect(dir / "set.kpx", InspectionTab::Join, host);
  ASSERT_TRUE(join.filled);
  EXPECT_EQ(join.values[RowSourceName], "source.bin");
  EXPECT_EQ(join.values[RowSourceSize], "1,048,576 Byte");
  EXPECT_EQ(join.values[RowPieceCount], "3 個");
  EXPECT_EQ(join.values[RowComment], "a comment");
  EXPECT_EQ(join.hint, "source.bin\n1,048,576 Byte\n3 個\na comment");
  EXPECT_TRUE(join.pieces.empty()) << "the join tab reads no piece record";

  InspectionResult split = Inspect(dir / "set.kpx", InspectionTab::ReSplit, host);
  EXPECT_EQ(split.values, join.values);
  EXPECT_EQ(Names(split), (std::vector<std::string>{"part.000", "part.001", "part.002"}));
  ASSERT_EQ(split.table.entries.size(), 3u);
  EXPECT_EQ(split.table.entries[2].dataSize, 102);
  EXPECT_EQ(split.table.largestDataSize, 102);
  EXPECT_EQ(split.pieces[1].dataCrc, 0x1001);
  EXPECT_FALSE(split.failed);
  EXPECT_TRUE(host.reports.empty());
}

TEST(IndexInspection, ShowsBig5TextsAsUnicode) {
  TempDir dir;
  KpxIndex index = MakeIndex(1);
  index.sourceName = Utf8ToBig5("影片.avi");
  index.commentText = Utf8ToBig5("附註");
  index.pieces[0].pieceName = Utf8ToBig5("影片.000");
  ASSERT_TRUE(WriteKpxIndexFile(dir / "set.kpx", index));
  ScriptedHost host;
  InspectionResult r = Inspect(dir / "set.kpx", InspectionTab::ReSplit, host);
  EXPECT_EQ(r.values[RowSourceName], "影片.avi");
  EXPECT_EQ(r.values[RowComment], "附註");
  ASSERT_EQ(r.pieces.size(), 1u);
  EXPECT_EQ(r.pieces[0].displayName, "影片.000");
  // Only displayName is converted; pieceName keeps the Big5 bytes as the index stores them.
  EXPECT_EQ(r.pieces[0].pieceName, index.pieces[0].pieceName);
}

TEST(IndexInspection, EmptySourceNameLeavesItsLineOutOfTheHint) {
  TempDir dir;
  KpxIndex index = MakeIndex(3);
  index.sourceName.clear();
  ASSERT_TRUE(WriteKpxIndexFile(dir / "set.kpx", index));
  ScriptedHost host;
  InspectionResult r = Inspect(dir / "set.kpx", InspectionTab::Join, host);
  EXPECT_EQ(r.values[RowSourceName], "");
  // A value that is present makes one line, so the missing name leaves no blank line at the top.
  // 303 is the sum of the three piece sizes.
  EXPECT_EQ(r.hint, "303 Byte\n3 個\na comment");
  EXPECT_EQ(InfoGridHint({"", "", "", ""}), "");
}

TEST(IndexInspection, PieceCountLimit) {
  TempDir dir;
  ASSERT_TRUE(WriteKpxIndexFile(dir / "max.kpx", MakeIndex(MaxPieces)));
  KpxIndex over = MakeIndex(1);
  // Only the stored count is raised; the file still has one record. That no piece is kept below
  // shows that the count is refused before the first record is read, for otherwise part.000 would
  // be listed.
  over.header.pieceCount = MaxPieces + 1;
  ASSERT_TRUE(WriteKpxIndexFile(dir / "over.kpx", over));

  ScriptedHost host;
  InspectionResult max = Inspect(dir / "max.kpx", InspectionTab::ReSplit, host);
  EXPECT_TRUE(host.reports.empty());
  EXPECT_EQ(max.pieces.size(), static_cast<size_t>(MaxPieces));
  EXPECT_EQ(max.values[RowPieceCount], "10,000 個");

  for (InspectionTab tab : {InspectionTab::Join, InspectionTab::ReSplit}) {
    ScriptedHost h;
    InspectionResult r = Inspect(dir / "over.kpx", tab, h);
    ASSERT_EQ(h.reports.size(), 1u);
    EXPECT_EQ(h.reports[0].text, "KPX檔案很奇怪喔");
    EXPECT_EQ(h.reports[0].caption, "資訊檢查錯誤");
    EXPECT_EQ(h.reports[0].icon, IconKind::Error);
    EXPECT_TRUE(r.filled) << "the grid keeps the values written before the refusal";
    EXPECT_EQ(r.values[RowPieceCount], "10,001 個");
    EXPECT_EQ(r.values[RowSourceName], "source.bin");
    EXPECT_TRUE(r.pieces.empty());
    EXPECT_TRUE(r.failed);
  }
}

TEST(IndexInspection, ZeroPiecesListsNothingAndSaysNothing) {
  TempDir dir;
  ASSERT_TRUE(WriteKpxIndexFile(dir / "set.kpx", MakeIndex(0)));
  ScriptedHost host;
  InspectionResult r = Inspect(dir / "set.kpx", InspectionTab::ReSplit, host);
  EXPECT_TRUE(r.filled);
  EXPECT_EQ(r.values[RowPieceCount], "0 個");
  EXPECT_TRUE(r.pieces.empty());
  // With no entries the largest size stays 0. A count of zero is valid, unlike the negative one
  // among the damaged cases.
  EXPECT_EQ(r.table.largestDataSize, 0);
  EXPECT_TRUE(host.reports.empty());
}

// Every flags form reaches the same piece records; a disguised set keeps its header fields.
TEST(IndexInspection, SkipsWhatLiesBeforeThePieceRecordsByFlags) {
  TempDir dir;
  const std::vector<std::string> names = {"part.000", "part.001", "part.002", "part.003"};
  for (uint16_t flags :
       {0x0000, 0x0020, 0x0220, 0x0120, 0x0320, 0x0001, 0x0021, 0x0221, 0x0121, 0x0004, 0x001F}) {
    SCOPED_TRACE(flags);
    ASSERT_TRUE(WriteKpxIndexFile(dir / "set.kpx", MakeIndex(4, flags)));
    ScriptedHost host;
    InspectionResult r = Inspect(dir / "set.kpx", InspectionTab::ReSplit, host);
    EXPECT_TRUE(host.reports.empty());
    // What precedes the records depends on the flags. If the reader skipped a wrong number of
    // bytes, the names would be read from the wrong place and not match.
    EXPECT_EQ(Names(r), names);
    ASSERT_EQ(r.table.entries.size(), 4u);
    const bool disguised = (flags & SetKindMask) == DisguisedSet;
    EXPECT_EQ(r.table.entries[1].headerIndex, disguised ? 1 : 0);
    EXPECT_EQ(r.table.entries[2].headerIndex, disguised ? 2 : 0);
    EXPECT_EQ(r.table.entries[3].headerSize, disguised ? 53 : 0);
    EXPECT_EQ(r.table.entries[3].dataSize, 103);
  }
}

// A large set shows its 64-bit sizes with thousands separators, on the grid and in the records
// behind the list; a large-form header whose sizes no writer produces is damage, reported
// before anything is shown.
TEST(IndexInspection, LargeSetsShowTheirSizes) {
  TempDir dir;
  for (uint16_t flags : {0x0002, 0x0223}) {
    SCOPED_TRACE(flags);
    ASSERT_TRUE(WriteKpxIndexFile(dir / "set.kpx", test::LargeSampleIndex(flags)));
    ScriptedHost host;
    InspectionResult r = Inspect(dir / "set.kpx", InspectionTab::ReSplit, host);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_EQ(r.values[RowSourceSize], "4,147,483,654 Byte");
    ASSERT_EQ(r.table.entries.size(), 3u);
    EXPECT_EQ(r.table.entries[1].dataSize, MaxDataSize);
    EXPECT_EQ(r.table.largestDataSize, MaxDataSize);
    EXPECT_EQ(r.pieces[0].dataSize, 2000000000);
    EXPECT_EQ(r.table.entries[0].headerSize, (flags & 1) ? 2048 : 0);
  }
  std::vector<uint8_t> bytes = EncodeKpxIndex(test::LargeSampleIndex(0x0002));
  bytes[4] = 0;  // the 32-bit size is no longer -1
  WriteFile(dir / "bad.kpx", bytes);
  for (InspectionTab tab : {InspectionTab::Join, InspectionTab::ReSplit}) {
    ScriptedHost host;
    InspectionResult r = Inspect(dir / "bad.kpx", tab, host);
    // Nothing is filled, as with an unknown file, but here the header is recognised and its sizes
    // contradict the large form, so there is a message, on the join tab too.
    EXPECT_FALSE(r.filled);
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].text, "KPX檔案很奇怪喔");
    EXPECT_EQ(host.reports[0].caption, "資訊檢查錯誤");
  }
}

// Damage after a recognised header and texts: one message, and the records read before it.
TEST(IndexInspection, DamagedIndexReportsOnceAndKeepsWhatWasRead) {
  struct Case {
    const char* what;
    uint16_t flags;
    int pieceCount;   // as stored; -1 keeps the real count
    int64_t cutFrom;  // bytes cut off the end, counted from the start of the piece records (-1: none)
    const char* text;
    const char* caption;
    size_t itemsKept;
  };
  // Offsets within the files: header 24, comment 2 + 9, name 2 + 10.
  const int64_t texts = 24 + 11 + 12;
  // The rows that lose the pluginName length or maskStart expect another text than the rest, so
  // these failures must stay apart in the reader. Captions are compared exactly, so the two spaces
  // at the end of the first one count.
  const Case cases[] = {
      {"pluginName length missing", 0x0001, -1, texts + 1, "KPX檔案無法開啟", "資訊檢查錯誤  ", 0},
      {"pluginName cut short", 0x0001, -1, texts + 4, "KPX檔案很奇怪喔", "資訊檢查錯誤", 0},
      {"maskStart missing", 0x0120, -1, texts + 2, "KPX檔案無法開啟", "資訊檢查錯誤", 0},
      {"masked password cut short", 0x0120, -1, texts + 3 + 4, "KPX檔案很奇怪喔", "資訊檢查錯誤", 0},
      {"digest record cut short", 0x0220, -1, texts + 17, "KPX檔案很奇怪喔", "資訊檢查錯誤", 0},
      {"negative pieceCount", 0x0000, -2, -1, "KPX檔案很奇怪喔", "資訊檢查錯誤", 0},
      // Each plain record of "part.00n" is 2 + 8 + 4 + 2 = 16 bytes; the third ends early.
      {"third record cut in dataCrc", 0x0000, -1, texts + 2 * 16 + 15, "KPX檔案很奇怪喔", "資訊檢查錯誤", 2},
      {"record count above the records", 0x0000, 5, texts + 3 * 16, "KPX檔案很奇怪喔", "資訊檢查錯誤", 3},
      // Disguised records are 24 bytes after the 2 + 4 of pluginName "PICS".
      {"disguised record cut in headerSize", 0x0001, -1, texts + 6 + 24 + 22, "KPX檔案很奇怪喔",
       "資訊檢查錯誤", 1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KpxIndex index = MakeIndex(3, c.flags);
    // -1 is taken as "keep the real count", so the negative case stores -2.
    if (c.pieceCount != -1) index.header.pieceCount = c.pieceCount;
    std::vector<uint8_t> bytes = EncodeKpxIndex(index);
    // cutFrom is used as the new length of the whole file. For the third record it is 47 + 32 + 15
    // = 94, while that record runs from 79 to 95, so the last byte of its dataCrc is gone and two
    // records are kept.
    if (c.cutFrom >= 0) bytes.resize(static_cast<size_t>(c.cutFrom));
    WriteFile(dir / "bad.kpx", bytes);

    ScriptedHost host;
    InspectionResult r = Inspect(dir / "bad.kpx", InspectionTab::ReSplit, host);
    EXPECT_TRUE(r.filled);
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].text, c.text);
    EXPECT_EQ(host.reports[0].caption, c.caption);
    EXPECT_EQ(host.reports[0].icon, IconKind::Error);
    // The list and the table stay in step: a record that is not complete goes into neither.
    EXPECT_EQ(r.pieces.size(), c.itemsKept);
    EXPECT_EQ(r.table.entries.size(), c.itemsKept);

    // The join tab shows the grid only and never meets the damage.
    ScriptedHost joinHost;
    // The damage lies behind the texts, where the join tab stops. The negative count passes here
    // as well, whereas a count above MaxPieces is refused on this tab too.
    EXPECT_TRUE(Inspect(dir / "bad.kpx", InspectionTab::Join, joinHost).filled);
    EXPECT_TRUE(joinHost.reports.empty());
  }
}

// A record whose name would lead outside the piece folder is refused like a damaged record.
TEST(IndexInspection, UnsafePieceNameIsDamage) {
  TempDir dir;
  for (const char* bad : {"../escape", "..", "sub/part"}) {
    KpxIndex index = MakeIndex(3);
    // The bad name is in the middle record, so the first piece is kept and the sound third one is
    // not listed. sub/part is refused although it stays below the folder: a piece name may not
    // have a folder part.
    index.pieces[1].pieceName = bad;
    ASSERT_TRUE(WriteKpxIndexFile(dir / "set.kpx", index));
    ScriptedHost host;
    InspectionResult r = Inspect(dir / "set.kpx", InspectionTab::ReSplit, host);
    ASSERT_EQ(host.reports.size(), 1u) << bad;
    EXPECT_EQ(host.reports[0].text, "KPX檔案很奇怪喔");
    EXPECT_EQ(Names(r), std::vector<std::string>{"part.000"});
  }
}

// The last piece carrying the index shows exactly what its KPX file shows; the index is read in
// memory, so nothing is written anywhere, also when the index is damaged.
TEST(IndexInspection, EmbeddedIndexReadsLikeItsKpxFile) {
  TempDir dir;
  // Gives the file names as a set, because directory_iterator lists them in no fixed order.
  auto names = [&dir] {
    std::set<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) found.insert(e.path().filename());
    return found;
  };
  for (uint16_t flags : {0x0000, 0x0221}) {
    SCOPED_TRACE(flags);
    KpxIndex index = MakeIndex(4, flags);
    ASSERT_TRUE(WriteKpxIndexFile(dir / "set.kpx", index));
    // Embedding uses up embed.kpx, as the folder listing below shows, so set.kpx is written
    // separately and serves as the standard to compare with.
    ASSERT_TRUE(WriteKpxIndexFile(dir / "embed.kpx", index));
    // 103 bytes, as the index records for piece 3 (100 + 3). Writing the piece anew in each round
    // makes the second embedding start from a piece without an index.
    WriteFile(dir / "part.003", PatternBytes(103));
    ScriptedHost host;
    ASSERT_EQ(EmbedIndex(dir / "part.003", dir / "embed.kpx", false, host), EmbedResult::Done);

    for (InspectionTab tab : {InspectionTab::Join, InspectionTab::ReSplit}) {
      InspectionResult want = Inspect(dir / "set.kpx", tab, host);
      InspectionResult got = Inspect(dir / "part.003", tab, host);
      EXPECT_TRUE(got.embedded);
      // Embedding adds the encoded index and 4 more bytes to the piece.
      EXPECT_EQ(got.embeddedExtra, static_cast<int64_t>(EncodeKpxIndex(index).size()) + 4);
      EXPECT_EQ(got.values, want.values);
      EXPECT_EQ(got.hint, want.hint);
      EXPECT_EQ(Names(got), Names(want));
      ASSERT_EQ(got.table.entries.size(), want.table.entries.size());
      for (size_t i = 0; i < got.table.entries.size(); ++i) {
        EXPECT_EQ(got.table.entries[i].dataSize, want.table.entries[i].dataSize);
        EXPECT_EQ(got.table.entries[i].headerSize, want.table.entries[i].headerSize);
      }
      EXPECT_EQ(names(), (std::set<std::string>{"set.kpx", "part.003"}));
    }
    // This host has been through the embedding and the inspections on both tabs, so none of those
    // steps may report.
    EXPECT_TRUE(host.reports.empty());
  }

  // Damaged: pieceCount above the limit, reported.
  KpxIndex over = MakeIndex(1);
  over.header.pieceCount = MaxPieces + 1;
  ASSERT_TRUE(WriteKpxIndexFile(dir / "embed.kpx", over));
  WriteFile(dir / "last.bin", PatternBytes(10));
  ScriptedHost host;
  // Embedding returns Done even with a count over the limit; refusing it is left to the
  // inspection.
  ASSERT_EQ(EmbedIndex(dir / "last.bin", dir / "embed.kpx", false, host), EmbedResult::Done);
  InspectionResult r = Inspect(dir / "last.bin", InspectionTab::ReSplit, host);
  EXPECT_TRUE(r.embedded);
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0].text, "KPX檔案很奇怪喔");
  EXPECT_EQ(names(), (std::set<std::string>{"set.kpx", "part.003", "last.bin"}));
}

}  // namespace
}  // namespace plova
