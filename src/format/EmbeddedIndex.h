#pragma once
// An index carried at the end of the last piece: the scrambled index (ScrambleIndex) followed by
// its length n as a signed 32-bit little-endian integer. Readers take it out into memory and read
// it from there.
#include <cstdint>
#include <string>
#include <vector>

#include "job/JobHost.h"
#include "platform/Catalogue.h"

namespace plova {

inline constexpr char EmbedCaption[] = N_("埋入錯誤");

class KpxReader;

// An index taken out of the end of a piece. It is kept in memory: no copy of it is ever written.
struct EmbeddedState {
  std::string EmbeddedIndexPath;  // the piece the index was taken out of, or empty
  int64_t EmbeddedExtra = 0;      // n + 4 when the index came from a piece, else 0
  std::vector<uint8_t> index;     // the index's bytes, unscrambled

  bool present() const { return !EmbeddedIndexPath.empty(); }
};

// How an embedding ended; the values are fixed.
enum class EmbedResult {
  Done = 0,
  IndexUnopenable = 1,
  NoMemory = 2,
  IndexUnreadable = 3,
  PieceUnwritable = 4,  // the piece may be partly extended
  IndexNotDeleted = 5,
};

// Appends the scrambled index file and its length to the last piece, then deletes the index
// file. Every result but Done is reported once through host (caption "埋入錯誤", error icon).
// The reports name shownPiece and shownIndex when given (the final names of files still written
// under temporary ones), else the paths.
EmbedResult EmbedIndex(const std::string& lastPiecePath, const std::string& indexPath, bool chunked,
                       JobHost& host, const std::string& shownPiece = {}, const std::string& shownIndex = {});

// Takes an embedded index out of the file at path. Always clears state first. When the file
// ends with an index (a length n with 4 <= n <= size - 4, at most MaxKpxIndexBytes, the
// largest index of either form, whose n bytes unscramble to begin with "KPX\0"), keeps its
// unscrambled bytes in state with EmbeddedIndexPath = path and EmbeddedExtra = n + 4. Every
// other case leaves state empty and reports nothing.
void LoadEmbeddedIndex(const std::string& path, EmbeddedState& state);

// Opens the index of a job for reading: the bytes embedded holds when an index was taken out of
// a piece, else the file at path. False when the file cannot be opened (the reader's fault says
// why).
bool OpenJobIndex(KpxReader& reader, const std::string& path, const EmbeddedState& embedded);

// Removes what older versions left in the data folder: temporary copies of embedded indexes
// ("__embed__" + 16 hexadecimal digits + ".$$$"). Returns how many went.
int RemoveLeftoverIndexCopies(const std::string& dataFolder);

}  // namespace plova
