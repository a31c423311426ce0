/*
 * Checks embedding an index in a piece and taking it back out into memory. EmbedIndex moves the
 * index file into the piece's tail, scrambled and followed by its length; LoadEmbeddedIndex fills
 * an EmbeddedState with the plain bytes and leaves the folder untouched. OpenJobIndex then gives a
 * KpxReader either those bytes or, when the state holds none, the file itself. Other tests cover
 * damaged tails, the clean-up of leftover temporary copies, and the one report made for each
 * failure.
 */
#include "format/EmbeddedIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "format/Keystream.h"
#include "format/KpxReader.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::PatternBytes;
using test::ReadFile;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

namespace fs = std::filesystem;

// Only the magic and its closing zero are genuine; the remaining bytes are a pattern that depends
// on the size alone, so an equal call later yields the expected content. Needs a size of 4 or more
// and a three-letter magic.
std::vector<uint8_t> FakeIndex(size_t size, const char* magic = "KPX") {
  std::vector<uint8_t> index = PatternBytes(size, static_cast<uint32_t>(size));
  for (int i = 0; i < 4; ++i) index[i] = static_cast<uint8_t>(magic[i]);  // magic's own zero ends it
  return index;
}

std::vector<uint8_t> LittleEndian(int32_t n) {
  // The unsigned copy lets negative lengths be split into bytes as well: -1 gives four FF bytes,
  // and 100 gives 64 00 00 00.
  const auto u = static_cast<uint32_t>(n);
  return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

// A piece followed by the scrambled index and a length trailer, as a writer leaves it; the
// trailer may lie.
std::vector<uint8_t> PieceWithTail(const std::vector<uint8_t>& piece, std::vector<uint8_t> index,
                                   int32_t trailer) {
  // Works on the by-value copy, so the index a test passes in stays readable for later comparison.
  ScrambleIndex(index.data(), index.size());
  std::vector<uint8_t> file = piece;
  file.insert(file.end(), index.begin(), index.end());
  const auto le = LittleEndian(trailer);
  file.insert(file.end(), le.begin(), le.end());
  return file;
}

class EmbedTest : public ::testing::Test {
 protected:
  // Taking an index out of a piece reads it into memory and writes nothing anywhere.
  void ExpectOnlyFiles(std::set<std::string> names) {
    std::set<std::string> found;
    // Collects every name in the folder, so the comparison catches a stray copy as well as a file
    // that has vanished.
    for (const auto& e : fs::directory_iterator(dir.path())) found.insert(e.path().filename().string());
    EXPECT_EQ(found, names);
  }
  static std::vector<uint8_t> Taken(const EmbeddedState& state) { return state.index; }
  TempDir dir;
  ScriptedHost host;
};

TEST_F(EmbedTest, EmbeddedIndexComesBackByteExact) {
  const auto piece = PatternBytes(1000, 1);
  const auto index = FakeIndex(256);
  const std::string piecePath = dir / "set.002", indexPath = dir / "set.kpx";
  WriteFile(piecePath, piece);
  WriteFile(indexPath, index);

  ASSERT_EQ(EmbedIndex(piecePath, indexPath, false, host), EmbedResult::Done);
  EXPECT_TRUE(host.reports.empty());
  EXPECT_FALSE(fs::exists(indexPath));
  const auto carried = ReadFile(piecePath);
  ASSERT_EQ(carried.size(), piece.size() + 256 + 4);
  EXPECT_EQ(carried[1000], 'K') << "256 bytes scramble with start byte 0";
  EXPECT_EQ(std::vector<uint8_t>(carried.end() - 4, carried.end()), LittleEndian(256));

  EmbeddedState state;
  LoadEmbeddedIndex(piecePath, state);
  // The path names the piece that carries the index, because no separate file exists to point to.
  EXPECT_EQ(state.EmbeddedIndexPath, piecePath);
  EXPECT_EQ(state.EmbeddedExtra, 260);
  EXPECT_EQ(Taken(state), index);
  ExpectOnlyFiles({"set.002"});

  // Readers open the taken index from memory.
  KpxReader reader;
  ASSERT_TRUE(OpenJobIndex(reader, piecePath, state));
  // 256 is the size of the index alone. Had the reader opened the piece, it would see 1000 + 256 +
  // 4 = 1260 bytes.
  EXPECT_EQ(reader.Size(), 256);
}

// From the shortest index to the longest one a writer can make (one byte more is refused below).
TEST_F(EmbedTest, ChunkedEmbeddingAndOddLengths) {
  for (size_t size :
       {size_t{24}, size_t{25}, size_t{1000}, size_t{70001}, static_cast<size_t>(MaxKpxIndexBytes)}) {
    const std::string piecePath = dir / "p", indexPath = dir / "i.kpx";
    // Reset in each pass: the previous one lengthened the piece and deleted the index file.
    WriteFile(piecePath, PatternBytes(10, 2));
    WriteFile(indexPath, FakeIndex(size));
    ASSERT_EQ(EmbedIndex(piecePath, indexPath, true, host), EmbedResult::Done);
    EmbeddedState state;
    LoadEmbeddedIndex(piecePath, state);
    EXPECT_EQ(Taken(state), FakeIndex(size)) << size;
    EXPECT_EQ(state.EmbeddedExtra, static_cast<int64_t>(size) + 4);
  }
}

TEST_F(EmbedTest, FilesWithoutAnIndexAreLeftAlone) {
  const auto piece = PatternBytes(500, 3);
  const auto good = PieceWithTail(piece, FakeIndex(100), 100);
  // good is 500 + 100 + 4 = 604 bytes long. A trailer of size - 3 = 601 would need 605 bytes with
  // its own four, so it is the smallest length that no longer fits.
  const int64_t size = static_cast<int64_t>(good.size());
  // Each file breaks one condition for a valid tail: a length within bounds, room for it in the
  // file, or the magic at the place it points to. With 101 instead of 100, decoding starts one
  // byte too early, inside the piece.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"plain index whose tail does not fit", FakeIndex(300)},
      {"tail decodes to another magic", PieceWithTail(piece, FakeIndex(100, "KPY"), 100)},
      {"length negative", PieceWithTail(piece, FakeIndex(100), -1)},
      {"length zero", PieceWithTail(piece, FakeIndex(100), 0)},
      {"length below a header", PieceWithTail(piece, FakeIndex(100), 23)},
      {"length one beyond the file", PieceWithTail(piece, FakeIndex(100), static_cast<int32_t>(size - 3))},
      {"length near 2 GiB", PieceWithTail(piece, FakeIndex(100), 0x7FFFFFF0)},
      {"length points elsewhere", PieceWithTail(piece, FakeIndex(100), 101)},
      {"longer than any index can be",
       PieceWithTail(piece, FakeIndex(MaxKpxIndexBytes + 1), static_cast<int32_t>(MaxKpxIndexBytes + 1))},
      {"too short for any index", {1, 2, 3}},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    const std::string original = dir / "given.kpx";
    WriteFile(original, c.file);
    // Starts with a path, an extra and bytes from an earlier load. A refused file must clear all
    // three, or OpenJobIndex could serve the old index for the new file.
    EmbeddedState state{"/stale/path", 99, {1, 2}};
    LoadEmbeddedIndex(original, state);
    EXPECT_FALSE(state.present()) << c.what;
    EXPECT_EQ(state.EmbeddedExtra, 0) << c.what;
    EXPECT_TRUE(state.index.empty()) << c.what;
    // Without an embedded index the job reads the file itself.
    KpxReader reader;
    // Opening succeeds even for the empty file, with size 0; judging the content is not part of
    // this step.
    EXPECT_TRUE(OpenJobIndex(reader, original, state)) << c.what;
    EXPECT_EQ(reader.Size(), static_cast<int64_t>(c.file.size())) << c.what;
  }
  // The same tail with a truthful length is taken.
  WriteFile(dir / "given.kpx", good);
  EmbeddedState state;
  LoadEmbeddedIndex(dir / "given.kpx", state);
  // 100 bytes of index plus the 4-byte trailer.
  EXPECT_EQ(state.EmbeddedExtra, 104);
}

TEST_F(EmbedTest, LoadIsSilentWhenNothingCanBeDone) {
  fs::create_directory(dir / "folder");
  // None of these can be read as a file. The load reports nothing and simply leaves the state
  // without an index.
  for (const std::string& given : {dir / "missing", dir / "folder", std::string()}) {
    EmbeddedState state;
    LoadEmbeddedIndex(given, state);
    EXPECT_FALSE(state.present()) << given;
  }
}

TEST_F(EmbedTest, LeftoverCopiesOfOlderVersionsAreRemoved) {
  const std::string data = dir / "data";
  fs::create_directory(data);
  // The first two names have 16 hex digits between prefix and suffix and are removed, hence the
  // count of 2. The others stay: one has no digits, one ends in X, which is no hex digit, and one
  // is an unrelated file.
  for (const char* name : {"__embed__0123456789abcdef.$$$", "__embed__fedcba9876543210.$$$", "__embed__.$$$",
                           "__embed__0123456789abcdeX.$$$", "kpxpswd.txt"}) {
    WriteFile(data + "/" + name, std::vector<uint8_t>{1});
  }
  EXPECT_EQ(RemoveLeftoverIndexCopies(data), 2);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(data)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"__embed__.$$$", "__embed__0123456789abcdeX.$$$", "kpxpswd.txt"}));
}

TEST_F(EmbedTest, EachFailureIsReportedOnceWithItsText) {
  const std::string piecePath = dir / "set.001", indexPath = dir / "set.kpx";
  WriteFile(piecePath, PatternBytes(20, 6));
  // The expected code names the failed step. A missing piece counts as unwritable, so embedding
  // extends existing pieces and does not create them.
  struct Case {
    std::string piece, index;
    EmbedResult code;
    std::string text;
  } cases[] = {
      {piecePath, dir / "missing.kpx", EmbedResult::IndexUnopenable, dir / "missing.kpx" + "無法開啟"},
      // A folder has no bytes to read.
      {piecePath, dir.path(), EmbedResult::IndexUnreadable, dir.path() + "無法讀取"},
      {dir / "gone/set.001", indexPath, EmbedResult::PieceUnwritable, dir / "gone/set.001" + "無法寫入"},
      {dir / "missing.001", indexPath, EmbedResult::PieceUnwritable, dir / "missing.001" + "無法寫入"},
      // A file that reads (as empty) but cannot be deleted, even by root.
      {piecePath, "/proc/version", EmbedResult::IndexNotDeleted, "/proc/version無法刪除"},
  };
  for (const auto& c : cases) {
    // Puts the index back before each case, so its presence after PieceUnwritable is the result of
    // this call and not of an earlier one.
    WriteFile(indexPath, FakeIndex(40));
    ScriptedHost h;
    EXPECT_EQ(EmbedIndex(c.piece, c.index, false, h), c.code) << c.text;
    // Exactly one report per failure: a second message for the same cause would fail here, and so
    // would a silent return.
    ASSERT_EQ(h.reports.size(), 1u) << c.text;
    EXPECT_EQ(h.reports[0].text, c.text);
    EXPECT_EQ(h.reports[0].caption, "埋入錯誤");
    EXPECT_EQ(h.reports[0].icon, IconKind::Error);
    if (c.code == EmbedResult::PieceUnwritable) {
      EXPECT_TRUE(fs::exists(indexPath)) << "the index stays when the piece cannot take it";
    }
  }
}

}  // namespace
}  // namespace plova
