#pragma once
// The rules a split uses to plan a set: piece sizes, short names, subfolder names and piece
// extensions. All randomness comes from RuntimeRandom; plans are never replayed (the index
// records what was chosen), so its sequence is free to differ between builds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "format/Kpx.h"

namespace plova {

// Non-negative 31-bit pseudo-random numbers for planning (xorshift64*).
class RuntimeRandom {
 public:
  RuntimeRandom();  // seeded from the clock
  explicit RuntimeRandom(uint32_t seed);
  void SeedFromClock();
  void Seed(uint32_t seed);
  // 0 .. 2^31 - 1.
  int32_t Next();

 private:
  void SeedState(uint64_t value);
  uint64_t state_ = 1;
};

// How pieces are named: "000", "aaa", random letters, "0000".
enum class PieceNaming { Digits3 = 0, Letters = 1, Random = 2, Digits4 = 3 };

// The size units a split offers, in order: "Byte", "KByte", "MByte".
inline constexpr int64_t SizeUnits[3] = {1, 1024, 1048576};

// A piece size in bytes: to * unit when from == to, else lo + (R mod (hi - lo)) with
// lo/hi = min/max(from, to) * unit, so never hi itself.
int64_t PickPieceSize(int64_t from, int64_t to, int64_t unit, RuntimeRandom& rng);

// By-count planning: the next piece's size is remaining / stillToPlan rounded up (remaining
// itself when stillToPlan <= 0); the caller then plans one piece less.
int64_t ByCountSize(int64_t remaining, int64_t stillToPlan);

// Short name of piece index (0-based) by naming: Digits3 "%03d"; Letters three letters
// 'a' + (i/676 mod 26), 'a' + (i/26 mod 26), 'a' + (i mod 26); Digits4 "%04d". Random names are
// drawn by UniqueRandomName; here Random gives "%04d" too.
std::string ShortName(int index, PieceNaming naming);

// 1 to 5 lower-case letters: length (R mod 5) + 1, each letter 'a' + (R mod 26).
std::string RandomName(RuntimeRandom& rng);

// The names already given in one plan.
class UsedNames {
 public:
  bool Contains(const std::string& name) const { return names_.count(name) != 0; }
  void Add(const std::string& name) { names_.insert(name); }
  void Clear() { names_.clear(); }

 private:
  std::unordered_set<std::string> names_;
};

// A RandomName that differs (byte for byte) from every name in used; it is added to used. Called
// once per piece in plan order, this is the name that differs from those of all earlier pieces.
std::string UniqueRandomName(UsedNames& used, RuntimeRandom& rng);

// The same for piece i of table, comparing with the short names of entries 0 .. i-1.
std::string UniqueRandomName(const PieceTable& table, int i, RuntimeRandom& rng);

// An ASCII letter lower-cased; every other byte as it is.
char LowerAscii(char c);
// A text with its ASCII letters lower-cased.
std::string LowerAscii(std::string_view text);

// Byte-wise comparison ignoring the case of ASCII letters (both sides lower-cased); <0, 0, >0.
int CompareNamesIgnoringCase(const std::string& a, const std::string& b);

// Sorts the short names of the first count entries ascending by CompareNamesIgnoringCase; only
// the names move, every other field stays with its position. The result is exactly that of the
// exchange sort (for p < q, exchange when name[p] sorts after name[q]), also for names that
// differ only in case.
void SortPieceNames(PieceTable& table, int count);

// The largest piece count a by-count split may ask for: min(sourceSize, 1000) for naming mode
// 0, min(sourceSize, 10000) otherwise (0 for a negative size).
int MaxPieceCount(int64_t sourceSize, PieceNaming naming);

// The limits a plan must keep, for pieces whose files begin with at most pictureBytes of picture
// (0 for a plain set): every piece file stays below 2 GiB and a set has at most MaxPieces pieces.
// The largest source that can be cut at all: MaxPieces pieces of the most data a piece can carry.
int64_t MaxSplittableSize(int64_t pictureBytes);
// By count: the fewest pieces that keep every piece file below 2 GiB.
int64_t SmallestPieceCount(int64_t sourceSize, int64_t pictureBytes);
// By size: the smallest piece size (picture included) with which MaxPieces pieces hold the source.
int64_t SmallestPieceSize(int64_t sourceSize, int64_t pictureBytes);

// How subfolders are named: at least one, two or three digits, numbered from 0 or from 1; in the
// order of the window's choices, as the settings file stores them.
enum class SubfolderNaming { Digits1From0, Digits2From0, Digits3From0, Digits1From1, Digits2From1, Digits3From1 };
// The naming at a stored or chosen index 0..5; any other index (none chosen) names as the first.
SubfolderNaming SubfolderNamingAt(int index);
// The number of the first subfolder.
int FirstSubfolderNumber(SubfolderNaming naming);
// The subfolder numbered n: "%d", "%02d" or "%03d".
std::string SubDirName(int n, SubfolderNaming naming);

// The extension part of an extension text such as "*.pdf": from its last "." that comes after
// every "/", "\" and ":", or empty when there is none.
std::string TextExtensionPart(const std::string& text);

// The pieces' fixed extension: TextExtensionPart of the extension pattern, or "." when that is
// empty.
std::string FixedExtension(const std::string& pattern);

// Position of the pattern's extension part among the items' extension parts (exact), or none.
std::optional<size_t> FindExtInList(const std::string& pattern, const std::vector<std::string>& items);

// One piece's random extension. With n items: k = R mod (n + 1) when foundIndex is none, else
// (R mod n) + 1 (1 when n is 0). k = 0 or no items: the typed text, else item k - 1; the result
// is its FixedExtension. The typed extension competes with the items only when it is not one.
std::string PickRandomExt(const std::string& pattern, const std::vector<std::string>& items,
                          std::optional<size_t> foundIndex, RuntimeRandom& rng);

}  // namespace plova
