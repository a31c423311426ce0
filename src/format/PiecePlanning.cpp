#include "format/PiecePlanning.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace plova {

namespace {

// Spreads nearby seeds over all 64 bits, so that seeds 1 and 2 do not start the generator from
// similar states. Each step can be undone, so different inputs give different outputs and exactly
// one input gives 0.
uint64_t SplitMix64(uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// minDigits is a least width, not a limit: with 3, the value 7 gives "007" and 1234 gives "1234".
// The buffer holds any int at the widths used here, at most 4.
std::string Decimal(int value, int minDigits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*d", minDigits, value);
  return text;
}

// Avoids the form n + d - 1, which could overflow. 10 by 4 gives 2 + 1 = 3. d must not be 0, and
// the result is rounded up for n >= 0 and d > 0.
int64_t DivideRoundingUp(int64_t n, int64_t d) { return n / d + (n % d != 0 ? 1 : 0); }

// The literal exchange sort; only used when names differ in case alone, where its order of
// equal-ranking names is what counts.
void ExchangeSortNames(std::vector<PieceEntry>& entries, int count) {
  // This sort is not stable, and its exact exchanges matter: B, b, a becomes a, b, B, because
  // exchanging B with a carries B past b. A stable sort would give a, B, b.
  for (int p = 0; p + 1 < count; ++p) {
    for (int q = p + 1; q < count; ++q) {
      if (CompareNamesIgnoringCase(entries[p].shortName, entries[q].shortName) > 0) {
        std::swap(entries[p].shortName, entries[q].shortName);
      }
    }
  }
}

}  // namespace

RuntimeRandom::RuntimeRandom() { SeedFromClock(); }

RuntimeRandom::RuntimeRandom(uint32_t seed) { Seed(seed); }

void RuntimeRandom::SeedFromClock() {
  const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  const auto mono = std::chrono::steady_clock::now().time_since_epoch().count();
  // The shift keeps the two clocks from cancelling each other in the XOR when both return the same
  // count.
  SeedState(static_cast<uint64_t>(wall) ^ (static_cast<uint64_t>(mono) << 1));
}

void RuntimeRandom::Seed(uint32_t seed) { SeedState(seed); }

void RuntimeRandom::SeedState(uint64_t value) {
  state_ = SplitMix64(value);
  if (state_ == 0) state_ = 0x9E3779B97F4A7C15ull;  // xorshift must not start from zero
}

int32_t RuntimeRandom::Next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  // The shift leaves 31 bits, so the cast gives no negative number; the % draws in the functions
  // below rely on that.
  return static_cast<int32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 33);
}

int64_t PickPieceSize(int64_t from, int64_t to, int64_t unit, RuntimeRandom& rng) {
  if (from == to) return to * unit;
  const int64_t lo = std::min(from, to) * unit;
  const int64_t hi = std::max(from, to) * unit;
  if (hi <= lo) return lo;  // a unit of 0 or less: no range to draw from
  // With from 2, to 1 and unit 1024, lo is 1024 and hi 2048; a draw of 3000 gives 1024 + 952 =
  // 1976.
  return lo + static_cast<int64_t>(rng.Next()) % (hi - lo);
}

// Rounding up at each step spreads the remainder over the first pieces: 10 bytes in 3 pieces give
// 4, then 6 / 2 = 3, then 3. The call with stillToPlan 1 takes all that is left, so the sizes add
// up to the source.
int64_t ByCountSize(int64_t remaining, int64_t stillToPlan) {
  if (stillToPlan <= 0) return remaining;
  return remaining / stillToPlan + (remaining % stillToPlan != 0 ? 1 : 0);
}

std::string ShortName(int index, PieceNaming naming) {
  switch (naming) {
    case PieceNaming::Digits3:
      return Decimal(index, 3);
    case PieceNaming::Letters: {
      const unsigned i = index < 0 ? 0u : static_cast<unsigned>(index);
      return std::string{static_cast<char>('a' + i / 676 % 26), static_cast<char>('a' + i / 26 % 26),
                         static_cast<char>('a' + i % 26)};
    }
    case PieceNaming::Random:
    case PieceNaming::Digits4:
      break;
  }
  return Decimal(index, 4);
}

std::string RandomName(RuntimeRandom& rng) {
  const int length = rng.Next() % 5 + 1;
  std::string name;
  for (int i = 0; i < length; ++i) name += static_cast<char>('a' + rng.Next() % 26);
  return name;
}

std::string UniqueRandomName(UsedNames& used, RuntimeRandom& rng) {
  std::string name;
  // Ends only while an unused name is left; lengths 1 to 5 allow 12356630 names in all.
  do {
    name = RandomName(rng);
  } while (used.Contains(name));
  used.Add(name);
  return name;
}

std::string UniqueRandomName(const PieceTable& table, int i, RuntimeRandom& rng) {
  // A negative i compares with nothing, and an i past the table compares with every entry.
  const size_t earlier = std::min(static_cast<size_t>(std::max(i, 0)), table.entries.size());
  for (;;) {
    std::string name = RandomName(rng);
    bool taken = false;
    // Each draw scans all earlier entries, so the work for a whole plan grows with the square of
    // its piece count; the UsedNames overload looks names up in a hash set instead.
    for (size_t p = 0; p < earlier && !taken; ++p) taken = table.entries[p].shortName == name;
    if (!taken) return name;
  }
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

int CompareNamesIgnoringCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not plain char is
    // signed.
    const auto ca = static_cast<uint8_t>(LowerAscii(a[i]));
    const auto cb = static_cast<uint8_t>(LowerAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // When one name is the start of the other, the shorter sorts first: "ab" before "abc".
  return a.size() < b.size() ? -1 : 1;
}

void SortPieceNames(PieceTable& table, int count) {
  count = std::clamp(count, 0, static_cast<int>(table.entries.size()));
  std::vector<std::string> names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) names.push_back(table.entries[i].shortName);
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareNamesIgnoringCase(a, b) < 0; });
  // Without names that rank equal yet differ in their bytes, the sorted order is the only
  // possible result of any sort, the exchange sort's included. Otherwise the exchange sort's
  // placement of those names is reproduced by running it (at most 10000 names).
  for (int i = 0; i + 1 < count; ++i) {
    if (names[i] != names[i + 1] && CompareNamesIgnoringCase(names[i], names[i + 1]) == 0) {
      // names is a copy, so the table still has its original order here, which the exchange sort
      // must start from to place equal-ranking names as promised.
      ExchangeSortNames(table.entries, count);
      return;
    }
  }
  for (int i = 0; i < count; ++i) table.entries[i].shortName = std::move(names[i]);
}

int MaxPieceCount(int64_t sourceSize, PieceNaming naming) {
  const int64_t cap = naming == PieceNaming::Digits3 ? 1000 : MaxPieces;
  return static_cast<int>(std::clamp<int64_t>(sourceSize, 0, cap));
}

int64_t MaxSplittableSize(int64_t pictureBytes) { return MaxPieces * (MaxDataSize - pictureBytes); }

int64_t SmallestPieceCount(int64_t sourceSize, int64_t pictureBytes) {
  // pictureBytes must be below MaxDataSize: at that value the divisor would be 0.
  return DivideRoundingUp(sourceSize, MaxDataSize - pictureBytes);
}

int64_t SmallestPieceSize(int64_t sourceSize, int64_t pictureBytes) {
  // The picture is added after the division because it takes room in each piece but carries no
  // source data. If MaxPieces is 10000, a source of 25000 bytes needs 3 data bytes per piece plus
  // the picture.
  return DivideRoundingUp(sourceSize, MaxPieces) + pictureBytes;
}

SubfolderNaming SubfolderNamingAt(int index) {
  return index >= 0 && index <= static_cast<int>(SubfolderNaming::Digits3From1) ? static_cast<SubfolderNaming>(index)
                                                                                 : SubfolderNaming::Digits1From0;
}

int FirstSubfolderNumber(SubfolderNaming naming) {
  switch (naming) {
    case SubfolderNaming::Digits1From1:
    case SubfolderNaming::Digits2From1:
    case SubfolderNaming::Digits3From1:
      return 1;
    case SubfolderNaming::Digits1From0:
    case SubfolderNaming::Digits2From0:
    case SubfolderNaming::Digits3From0:
      break;
  }
  return 0;
}

std::string SubDirName(int n, SubfolderNaming naming) {
  switch (naming) {
    case SubfolderNaming::Digits2From0:
    case SubfolderNaming::Digits2From1:
      return Decimal(n, 2);
    case SubfolderNaming::Digits3From0:
    case SubfolderNaming::Digits3From1:
      return Decimal(n, 3);
    case SubfolderNaming::Digits1From0:
    case SubfolderNaming::Digits1From1:
      break;
  }
  return Decimal(n, 1);
}

std::string TextExtensionPart(const std::string& text) {
  const size_t sep = text.find_last_of("/\\:");
  const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
  const size_t dot = text.rfind('.');
  // Only the last dot is tested: if it lies before the name, so do all others. "a.b/c" gives an
  // empty text, "*.tar.gz" gives ".gz".
  if (dot == std::string::npos || dot < nameStart) return std::string();
  return text.substr(dot);
}

std::string FixedExtension(const std::string& pattern) {
  std::string ext = TextExtensionPart(pattern);
  return ext.empty() ? std::string(".") : ext;
}

std::optional<size_t> FindExtInList(const std::string& pattern, const std::vector<std::string>& items) {
  const std::string ext = TextExtensionPart(pattern);
  for (size_t i = 0; i < items.size(); ++i) {
    if (TextExtensionPart(items[i]) == ext) return i;
  }
  return std::nullopt;
}

std::string PickRandomExt(const std::string& pattern, const std::vector<std::string>& items,
                          std::optional<size_t> foundIndex, RuntimeRandom& rng) {
  const int64_t n = static_cast<int64_t>(items.size());
  int64_t k;
  if (!foundIndex) {
    k = rng.Next() % (n + 1);
  } else {
    k = n == 0 ? 1 : rng.Next() % n + 1;
  }
  if (k == 0 || n == 0) return FixedExtension(pattern);
  return FixedExtension(items[static_cast<size_t>(k - 1)]);
}

}  // namespace plova
