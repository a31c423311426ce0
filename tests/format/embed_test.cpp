/*
 * Checks an index file's round trip through the tail of a piece. EmbedIndex appends the scrambled
 * index and a four-byte length to the piece, then deletes the index file. LoadEmbeddedIndex
 * recognises such a tail, writes the plain index to a temporary file in a given folder and
 * redirects the caller's path to it. EmbeddedState remembers that file, and EmbeddedIndexGuard
 * deletes it when its scope ends. Damaged tails are built by hand with PieceWithTail, since
 * EmbedIndex would not write them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "format/EmbeddedIndex.h"
#include "format/Keystream.h"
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

// Makes an index that is real only in its first four bytes, the magic and its zero; the rest is a
// pattern seeded by the size. Size must be at least 4 and magic three letters long. Calling it
// again with the same size gives the same bytes, so tests can rebuild the expected index.
std::vector<uint8_t> FakeIndex(size_t size, const char* magic = "KPX") {
  std::vector<uint8_t> index = PatternBytes(size, static_cast<uint32_t>(size));
  for (int i = 0; i < 4; ++i) index[i] = static_cast<uint8_t>(magic[i]);  // magic's own zero ends it
  return index;
}

std::vector<uint8_t> LittleEndian(int32_t n) {
  // Going through unsigned makes the shifts well defined for negative lengths too: -1 becomes FF
  // FF FF FF, and 256 becomes 00 01 00 00.
  const auto u = static_cast<uint32_t>(n);
  return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

// A piece followed by the scrambled index and a length trailer, as a writer leaves it; the
// trailer may lie.
std::vector<uint8_t> PieceWithTail(const std::vector<uint8_t>& piece, std::vector<uint8_t> index,
                                   int32_t trailer) {
  // The index was passed by value, so scrambling in place leaves the caller's copy plain.
  ScrambleIndex(index.data(), index.size());
  std::vector<uint8_t> file = piece;
  file.insert(file.end(), index.begin(), index.end());
  const auto le = LittleEndian(trailer);
  file.insert(file.end(), le.begin(), le.end());
  return file;
}

std::vector<std::string> TempFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // rfind with start position 0 can match only at the front, so this is a starts-with test.
    if (name.rfind(EmbedTempPrefix, 0) == 0) names.push_back(name);
  }
  return names;
}

class EmbedTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(data); }
  TempDir dir;
  // Must stay below dir: members are initialised in order of declaration, and this one is built
  // from dir.
  const std::string data = dir / "data";
  ScriptedHost host;
};

TEST_F(EmbedTest, EmbeddedIndexComesBackByteExact) {
  const auto piece = PatternBytes(1000, 1);
  const auto index = FakeIndex(256);
  const std::string piecePath = dir / "set.002", indexPath = dir / "set.kpx";
  WriteFile(piecePath, piece);
  WriteFile(indexPath, index);

  ASSERT_EQ(EmbedIndex(piecePath, indexPath, false, host), 0);
  EXPECT_TRUE(host.reports.empty());
  EXPECT_FALSE(fs::exists(indexPath));
  const auto carried = ReadFile(piecePath);
  // 1000 bytes of piece, 256 of index and 4 of length make 1260.
  ASSERT_EQ(carried.size(), piece.size() + 256 + 4);
  EXPECT_EQ(carried[1000], 'K') << "256 bytes scramble with start byte 0";
  EXPECT_EQ(std::vector<uint8_t>(carried.end() - 4, carried.end()), LittleEndian(256));

  EmbeddedState state;
  std::string path = piecePath;
  {
    // The guard is set up before the load and refers to the state, so it removes whatever path the
    // load puts there later. The inner braces end its life early enough for the checks that
    // follow.
    EmbeddedIndexGuard guard(state);
    LoadEmbeddedIndex(path, data, state);
    EXPECT_EQ(path, state.EmbeddedIndexPath);
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(data));
    EXPECT_EQ(fs::path(path).filename().string().rfind("__embed__", 0), 0u);
    // The extra counts everything behind the piece's own data: 256 bytes of index plus the 4-byte
    // length.
    EXPECT_EQ(state.EmbeddedExtra, 260);
    EXPECT_EQ(ReadFile(path), index);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_FALSE(fs::exists(path)) << "the guard removes the temporary index";
  EXPECT_EQ(state.EmbeddedIndexPath, path) << "the text stays until the next load";
  EXPECT_TRUE(TempFiles(data).empty());
}

TEST_F(EmbedTest, ChunkedEmbeddingAndOddLengths) {
  // 24 is the shortest index accepted; a length of 23 is refused in the next test.
  for (size_t size : {24u, 25u, 1000u, 70001u}) {
    const std::string piecePath = dir / "p", indexPath = dir / "i.kpx";
    // Both files are written anew in each pass, because embedding lengthens the piece and deletes
    // the index.
    WriteFile(piecePath, PatternBytes(10, 2));
    WriteFile(indexPath, FakeIndex(size));
    ASSERT_EQ(EmbedIndex(piecePath, indexPath, true, host), 0);
    EmbeddedState state;
    EmbeddedIndexGuard guard(state);
    std::string path = piecePath;
    LoadEmbeddedIndex(path, data, state);
    EXPECT_EQ(ReadFile(path), FakeIndex(size)) << size;
    EXPECT_EQ(state.EmbeddedExtra, static_cast<int64_t>(size) + 4);
  }
}

TEST_F(EmbedTest, FilesWithoutAnIndexAreLeftAlone) {
  const auto piece = PatternBytes(500, 3);
  const auto good = PieceWithTail(piece, FakeIndex(100), 100);
  // The good file has 500 + 100 + 4 = 604 bytes. The case "one beyond the file" claims size - 3 =
  // 601, which with its trailer needs 605 bytes, one more than there are.
  const int64_t size = static_cast<int64_t>(good.size());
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
    // The state starts with leftovers of an earlier job; a load that finds no index must still
    // clear them, or the job would go on with a wrong path and extra length.
    EmbeddedState state{"/stale/path", 99};
    std::string path = original;
    LoadEmbeddedIndex(path, data, state);
    EXPECT_EQ(path, original) << c.what;
    EXPECT_EQ(state.EmbeddedIndexPath, "") << c.what;
    EXPECT_EQ(state.EmbeddedExtra, 0) << c.what;
    EXPECT_TRUE(TempFiles(data).empty()) << c.what;
  }
  // The same tail with a truthful length is taken.
  WriteFile(dir / "given.kpx", good);
  EmbeddedState state;
  EmbeddedIndexGuard guard(state);
  std::string path = dir / "given.kpx";
  LoadEmbeddedIndex(path, data, state);
  EXPECT_EQ(state.EmbeddedExtra, 104);
}

TEST_F(EmbedTest, LoadIsSilentWhenNothingCanBeDone) {
  WriteFile(dir / "carrier", PieceWithTail(PatternBytes(50, 4), FakeIndex(64), 64));
  fs::create_directory(dir / "folder");
  const std::string givenPaths[] = {dir / "missing", dir / "folder", dir / "carrier"};
  const std::string folders[] = {data, data, dir / "no-such-folder", dir / "carrier", ""};
  // Crosses bad sources with good folders and a good carrier with bad folders. In each pairing the
  // path must stay as given, so that the caller can go on with the original file.
  for (const auto& given : givenPaths) {
    for (const auto& folder : folders) {
      if (given == dir / "carrier" && folder == data) continue;  // the one case that loads
      EmbeddedState state;
      std::string path = given;
      LoadEmbeddedIndex(path, folder, state);
      EXPECT_EQ(path, given) << given << " into " << folder;
      EXPECT_TRUE(state.EmbeddedIndexPath.empty());
    }
  }
  EXPECT_TRUE(TempFiles(data).empty());
}

TEST_F(EmbedTest, TwoLoadsGetTheirOwnFiles) {
  WriteFile(dir / "carrier", PieceWithTail(PatternBytes(50, 5), FakeIndex(64), 64));
  EmbeddedState first, second;
  // One guard per state, so both temporary files are removed even if an assertion leaves the test
  // early.
  EmbeddedIndexGuard g1(first), g2(second);
  std::string p1 = dir / "carrier", p2 = dir / "carrier";
  LoadEmbeddedIndex(p1, data, first);
  // The trailing slash names the same folder, so the two loads compete for names in one place and
  // must still get different ones.
  LoadEmbeddedIndex(p2, data + "/", second);
  ASSERT_FALSE(first.EmbeddedIndexPath.empty());
  ASSERT_FALSE(second.EmbeddedIndexPath.empty());
  EXPECT_NE(fs::path(p1).filename(), fs::path(p2).filename());
  EXPECT_EQ(TempFiles(data).size(), 2u);
}

TEST_F(EmbedTest, EachFailureIsReportedOnceWithItsText) {
  const std::string piecePath = dir / "set.001", indexPath = dir / "set.kpx";
  WriteFile(piecePath, PatternBytes(20, 6));
  // The codes tell which step failed: 1 opening the index, 3 reading it, 4 writing to the piece, 5
  // deleting the index. A missing piece gives 4, so embedding does not create one.
  struct Case {
    std::string piece, index;
    int code;
    std::string text;
  } cases[] = {
      {piecePath, dir / "missing.kpx", 1, dir / "missing.kpx" + "無法開啟"},
      {piecePath, dir.path(), 3, dir.path() + "無法讀取"},  // a folder has no bytes to read
      {dir / "gone/set.001", indexPath, 4, dir / "gone/set.001" + "無法寫入"},
      {dir / "missing.001", indexPath, 4, dir / "missing.001" + "無法寫入"},
      // A file that reads (as empty) but cannot be deleted, even by root.
      {piecePath, "/proc/version", 5, "/proc/version無法刪除"},
  };
  for (const auto& c : cases) {
    // Written afresh for each case, so the check after code 4 shows that this very call kept the
    // index.
    WriteFile(indexPath, FakeIndex(40));
    ScriptedHost h;
    EXPECT_EQ(EmbedIndex(c.piece, c.index, false, h), c.code) << c.text;
    ASSERT_EQ(h.reports.size(), 1u) << c.text;
    EXPECT_EQ(h.reports[0].text, c.text);
    EXPECT_EQ(h.reports[0].caption, "埋入錯誤");
    EXPECT_EQ(h.reports[0].icon, IconKind::Error);
    if (c.code == 4) {
      EXPECT_TRUE(fs::exists(indexPath)) << "the index stays when the piece cannot take it";
    }
  }
}

TEST_F(EmbedTest, GuardRemovesFileOnEarlyExit) {
  WriteFile(dir / "carrier", PieceWithTail(PatternBytes(50, 7), FakeIndex(64), 64));
  EmbeddedState state;
  std::string path = dir / "carrier";
  try {
    // The guard lives inside the try block, so unwinding destroys it before the handler runs and
    // the file is already gone at the check below.
    EmbeddedIndexGuard guard(state);
    LoadEmbeddedIndex(path, data, state);
    ASSERT_TRUE(fs::exists(path));
    throw std::runtime_error("job ends early");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(fs::exists(path));
  RemoveEmbeddedIndex(EmbeddedState{});  // nothing to remove is fine
}

}  // namespace
}  // namespace plova
