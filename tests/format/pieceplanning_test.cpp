#include "format/PiecePlanning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace plova {
namespace {

TEST(RuntimeRandomTest, SeededSequencesAreNonNegativeAndRepeatable) {
  RuntimeRandom a(7), b(7), c(8);
  bool differs = false;
  for (int i = 0; i < 10000; ++i) {
    const int32_t x = a.Next();
    ASSERT_GE(x, 0);
    ASSERT_EQ(x, b.Next());
    // The |= on a bool always evaluates its right side, so c advances on each pass and stays in
    // step with a even after the first difference.
    differs |= x != c.Next();
  }
  EXPECT_TRUE(differs);
}

TEST(PieceSizeTest, RangeNeverReachesUpperBound) {
  RuntimeRandom rng(1);
  int64_t least = INT64_MAX, most = 0;
  for (int i = 0; i < 200000; ++i) {
    // Both bounds are multiplied by the unit, so 5 and 10 with unit 1024 give 5120 up to, but not
    // including, 10240.
    const int64_t size = PickPieceSize(5, 10, 1024, rng);
    ASSERT_GE(size, 5120);
    ASSERT_LT(size, 10240);
    least = std::min(least, size);
    most = std::max(most, size);
  }
  // About 80 of the 5120 possible sizes lie in each end band, so 200000 even draws would land
  // there some 3000 times.
  EXPECT_LT(least, 5200);  // the whole range is used
  EXPECT_GT(most, 10160);
  for (int i = 0; i < 1000; ++i) {
    const int64_t size = PickPieceSize(10, 5, 1, rng);  // either order
    ASSERT_GE(size, 5);
    ASSERT_LT(size, 10);
  }
  // Equal bounds leave no range to draw from, and the bound itself is the answer: 7 * 1048576 =
  // 7340032.
  EXPECT_EQ(PickPieceSize(7, 7, 1048576, rng), 7340032);
}

TEST(PieceSizeTest, ByCountRoundsUpAndCoversSource) {
  EXPECT_EQ(ByCountSize(10, 3), 4);
  EXPECT_EQ(ByCountSize(9, 3), 3);
  EXPECT_EQ(ByCountSize(1, 4), 1);
  EXPECT_EQ(ByCountSize(5, 0), 5);
  // Planning 1000003 bytes in 7 pieces uses all bytes in exactly 7 pieces.
  int64_t remaining = 1000003, still = 7, pieces = 0;
  // The size is worked out again from what remains, so rounding up does not use up the source
  // early: four pieces of 142858 bytes, then three of 142857.
  while (remaining > 0) {
    const int64_t size = std::min(ByCountSize(remaining, still--), remaining);
    remaining -= size;
    ++pieces;
  }
  EXPECT_EQ(pieces, 7);
}

TEST(ShortNameTest, NamingModes) {
  const PieceNaming letters = PieceNaming::Letters, digits3 = PieceNaming::Digits3;
  const PieceNaming digits4 = PieceNaming::Digits4;
  struct Case {
    int index;
    PieceNaming naming;
    const char* name;
  } cases[] = {
      {0, letters, "aaa"},     {25, letters, "aaz"},      {26, letters, "aba"},
      {675, letters, "azz"},   {676, letters, "baa"},     {17575, letters, "zzz"},
      {0, digits3, "000"},     {7, digits3, "007"},       {999, digits3, "999"},
      {1000, digits3, "1000"}, {12345, digits3, "12345"}, {0, digits4, "0000"},
      {42, digits4, "0042"},   {10000, digits4, "10000"}, {5, PieceNaming::Random, "0005"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortName(c.index, c.naming), c.name) << c.index;
}

bool IsRandomName(const std::string& name) {
  if (name.empty() || name.size() > 5) return false;
  return std::all_of(name.begin(), name.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
}

TEST(RandomNameTest, UniqueNamesAscendAfterSorting) {
  RuntimeRandom rng(12345);
  PieceTable table;
  UsedNames used;
  for (int i = 0; i < 2000; ++i) {
    PieceEntry e;
    // The size records the position at which the entry was added, which later shows that sorting
    // moves names and leaves the other fields in place.
    e.dataSize = i;
    e.shortName = UniqueRandomName(used, rng);
    table.entries.push_back(e);
  }
  std::set<std::string> distinct;
  for (const auto& e : table.entries) {
    EXPECT_TRUE(IsRandomName(e.shortName)) << e.shortName;
    distinct.insert(e.shortName);
  }
  EXPECT_EQ(distinct.size(), 2000u);
  SortPieceNames(table, 2000);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(table.entries[i].dataSize, i) << "sizes keep their positions";
  // Strictly ascending order also rules out duplicates, and a plain byte comparison will do
  // because these names are all lower case.
  for (int i = 1; i < 2000; ++i) EXPECT_LT(table.entries[i - 1].shortName, table.entries[i].shortName);

  // The table form compares with the earlier entries' names.
  PieceTable small;
  // i equals the number of entries already stored, so each draw is checked against all earlier
  // names and the new entry must be added after it.
  for (int i = 0; i < 300; ++i) {
    PieceEntry e;
    e.shortName = UniqueRandomName(small, i, rng);
    small.entries.push_back(e);
  }
  std::set<std::string> smallNames;
  for (const auto& e : small.entries) smallNames.insert(e.shortName);
  EXPECT_EQ(smallNames.size(), 300u);
}

// The exchange sort exactly as described: for p, then every later q, swap when p sorts after q.
void LiteralExchangeSort(std::vector<std::string>& names, int count) {
  // Equal names can change their relative order. With b, B, a the first pass swaps b and a, giving
  // a, B, b, whereas a stable sort would give a, b, B.
  for (int p = 0; p < count - 1; ++p)
    for (int q = p + 1; q < count; ++q)
      if (CompareNamesIgnoringCase(names[p], names[q]) > 0) std::swap(names[p], names[q]);
}

TEST(SortPieceNamesTest, EqualsLiteralExchangeSortOnRandomInputs) {
  // Small alphabets make many names equal ignoring case but different in bytes, where only
  // the exchange sort's own order is right; "[" and "_" sit between the two letter cases.
  std::mt19937 gen(99);
  const std::string alphabets[] = {"aAbB", "abc", "aA[_z", "xyzXYZ"};
  for (int trial = 0; trial < 400; ++trial) {
    const std::string& alphabet = alphabets[trial % 4];
    const int size = 1 + static_cast<int>(gen() % 40);
    // count runs from 0 to size, so entries past it must keep their names, and counts of 0 and 1
    // must change nothing.
    const int count = static_cast<int>(gen() % (size + 1));
    PieceTable table;
    std::vector<std::string> names;
    for (int i = 0; i < size; ++i) {
      std::string name;
      for (int len = 1 + static_cast<int>(gen() % 3); len > 0; --len)
        name += alphabet[gen() % alphabet.size()];
      names.push_back(name);
      PieceEntry e;
      e.shortName = name;
      e.dataSize = i;
      e.headerIndex = 100 + i;
      table.entries.push_back(e);
    }
    LiteralExchangeSort(names, count);
    SortPieceNames(table, count);
    for (int i = 0; i < size; ++i) {
      ASSERT_EQ(table.entries[i].shortName, names[i]) << "trial " << trial << " position " << i;
      ASSERT_EQ(table.entries[i].dataSize, i);
      ASSERT_EQ(table.entries[i].headerIndex, 100 + i);
    }
  }
}

TEST(SortPieceNamesTest, CaseIsIgnoredAndPrefixesComeFirst) {
  EXPECT_EQ(CompareNamesIgnoringCase("ABC", "abc"), 0);
  EXPECT_LT(CompareNamesIgnoringCase("ab", "abc"), 0);
  EXPECT_GT(CompareNamesIgnoringCase("B", "a"), 0);
  // _ is 0x5F, between A (0x41) and a (0x61), so folding to upper case instead would reverse this
  // result.
  EXPECT_LT(CompareNamesIgnoringCase("_", "a"), 0);     // letters compare as lower case
  EXPECT_GT(CompareNamesIgnoringCase("\xE9", "z"), 0);  // bytes compare unsigned
}

// The minima a plan of a large source must reach, exact at their edges: one byte less of piece
// size, or one piece less, leaves the source unplanned or a piece of 2 GiB.
TEST(PlanningLimitsTest, LargeSourcesNeedLargePiecesOrMoreOfThem) {
  EXPECT_EQ(MaxSplittableSize(0), int64_t{10000} * 2147483647);
  // The picture takes its 150 bytes out of every piece, so the loss is multiplied by the piece
  // count.
  EXPECT_EQ(MaxSplittableSize(150), int64_t{10000} * (2147483647 - 150));
  struct Case {
    int64_t source, picture, fewestPieces, smallestSize;
  } cases[] = {
      {1, 0, 1, 1},
      {2147483647, 0, 1, 214749},
      {2147483648, 0, 2, 214749},
      {(int64_t{1} << 32) + 5, 0, 3, 429497},
      {int64_t{5} << 30, 0, 3, 536871},
      {int64_t{5} << 30, 150, 3, 536871 + 150},
      {int64_t{10000} * 2147483647, 0, 10000, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const int64_t n = SmallestPieceCount(c.source, c.picture);
    EXPECT_EQ(n, c.fewestPieces);
    EXPECT_LE(ByCountSize(c.source, n) + c.picture, MaxDataSize);
    // With n = 1 the check would ask for zero pieces, where ByCountSize returns the whole source,
    // and that does fit.
    if (n > 1) {
      EXPECT_GT(ByCountSize(c.source, n - 1) + c.picture, MaxDataSize);
    }
    const int64_t size = SmallestPieceSize(c.source, c.picture);
    EXPECT_EQ(size, c.smallestSize);
    // The picture is taken off first because the size includes it. For 5 GiB and 150 bytes, 536871
    // source bytes per piece suffice over 10000 pieces, and 536870 fall short.
    EXPECT_GE(MaxPieces * (size - c.picture), c.source);
    EXPECT_LT(MaxPieces * (size - 1 - c.picture), c.source);
  }
}

TEST(PlanningLimitsTest, MaxPieceCountAndSubDirNames) {
  EXPECT_EQ(MaxPieceCount(500, PieceNaming::Digits3), 500);
  EXPECT_EQ(MaxPieceCount(5000000, PieceNaming::Digits3), 1000);
  EXPECT_EQ(MaxPieceCount(5000000, PieceNaming::Letters), 10000);
  EXPECT_EQ(MaxPieceCount(5000000, PieceNaming::Digits4), 10000);
  EXPECT_EQ(MaxPieceCount(0, PieceNaming::Random), 0);
  struct Case {
    int n, format;  // the stored index of the naming
    const char* name;
  } cases[] = {{7, 0, "7"},   {7, 1, "07"},    {7, 2, "007"},     {7, 3, "7"},   {7, 4, "07"},
               {7, 5, "007"}, {123, 1, "123"}, {1234, 2, "1234"}, {0, 2, "000"}, {7, 6, "7"}, {7, -1, "7"}};
  for (const auto& c : cases) {
    EXPECT_EQ(SubDirName(c.n, SubfolderNamingAt(c.format)), c.name) << c.n << "/" << c.format;
  }
  EXPECT_EQ(FirstSubfolderNumber(SubfolderNamingAt(2)), 0);
  EXPECT_EQ(FirstSubfolderNumber(SubfolderNamingAt(3)), 1);
  EXPECT_EQ(FirstSubfolderNumber(SubfolderNamingAt(6)), 0);
}

TEST(ExtensionTest, FixedExtensionAndListPosition) {
  struct Case {
    const char* text;
    const char* part;
    const char* fixed;
  } cases[] = {
      {"*.pdf", ".pdf", ".pdf"}, {".pdf", ".pdf", ".pdf"}, {"pdf", "", "."},   {"", "", "."},
      {"a.b.c", ".c", ".c"},     {"x.y\\z", "", "."},      {"x.y/z", "", "."}, {"d:.r", ".r", ".r"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextExtensionPart(c.text), c.part) << c.text;
    EXPECT_EQ(FixedExtension(c.text), c.fixed) << c.text;
  }
  const std::vector<std::string> items = {"*.pdf", "*.dat", "*.PDF"};
  EXPECT_EQ(FindExtInList("*.pdf", items), 0);
  EXPECT_EQ(FindExtInList(".dat", items), 1);
  EXPECT_EQ(FindExtInList("*.PDF", items), 2);  // exact, case-sensitive
  EXPECT_EQ(FindExtInList("*.zip", items), std::nullopt);
  EXPECT_EQ(FindExtInList("*.pdf", {}), std::nullopt);
}

std::set<std::string> ExtensionsDrawn(const std::string& typed, const std::vector<std::string>& items) {
  RuntimeRandom rng(3);
  const std::optional<size_t> found = FindExtInList(typed, items);
  std::set<std::string> seen;
  for (int i = 0; i < 3000; ++i) seen.insert(PickRandomExt(typed, items, found, rng));
  return seen;
}

TEST(ExtensionTest, RandomExtensionsCompeteOnlyWhenTypedOneIsNotListed) {
  const std::vector<std::string> items = {"*.pdf", "*.dat"};
  // The typed text is not listed, so it joins the draw as a third candidate.
  EXPECT_EQ(ExtensionsDrawn("*.zip", items), (std::set<std::string>{".pdf", ".dat", ".zip"}));
  EXPECT_EQ(ExtensionsDrawn("*.pdf", items), (std::set<std::string>{".pdf", ".dat"}));
  EXPECT_EQ(ExtensionsDrawn("*.zip", {}), (std::set<std::string>{".zip"}));
  EXPECT_EQ(ExtensionsDrawn("pdf", {"nodot"}), (std::set<std::string>{"."}));
  // A found index kept from an earlier list with no items now: the typed text.
  RuntimeRandom rng(1);
  // Index 0 is out of range for an empty list, so the empty list must take priority over the found
  // index.
  EXPECT_EQ(PickRandomExt("*.zip", {}, 0, rng), ".zip");
}

}  // namespace
}  // namespace plova
