#pragma once
// An index carried at the end of the last piece: the scrambled index (ScrambleIndex) followed by
// its length n as a signed 32-bit little-endian integer. Readers take it out into a temporary
// file in the program's data folder and read that as the index.
#include <cstdint>
#include <string>

#include "job/JobHost.h"

namespace plova {

inline constexpr char EmbedCaption[] = "埋入錯誤";
inline constexpr char EmbedTempPrefix[] = "__embed__";

struct EmbeddedState {
  std::string EmbeddedIndexPath;  // the temporary index in use, or empty
  int64_t EmbeddedExtra = 0;      // n + 4 when the index came from a piece, else 0
};

// Appends the scrambled index file and its length to the last piece, then deletes the index
// file. Returns 0 on success; otherwise reports once through host (caption "埋入錯誤", error
// icon) and returns 1 index cannot be opened, 2 no memory for it, 3 index cannot be read,
// 4 last piece cannot be written (it may be partly extended), 5 index cannot be deleted.
int EmbedIndex(const std::string& lastPiecePath, const std::string& indexPath, bool chunked, JobHost& host);

// Takes an embedded index out of the file at path. Always clears state first. When the file
// ends with an index (a length n with 24 <= n <= size - 4 whose n bytes unscramble to a "KPX\0"
// header), writes it to a new file named "__embed__..." in dataFolder (created exclusively,
// never through a link), sets state to that file and n + 4, and replaces path by the file's
// path. Every other case leaves path alone and reports nothing. The caller removes the file
// when done (EmbeddedIndexGuard).
void LoadEmbeddedIndex(std::string& path, const std::string& dataFolder, EmbeddedState& state);

// Deletes the temporary index named by state, when there is one; state's texts stay as they are.
void RemoveEmbeddedIndex(const EmbeddedState& state);

// Removes the temporary index of state when the job that loaded it ends, on every way out.
class EmbeddedIndexGuard {
 public:
  explicit EmbeddedIndexGuard(const EmbeddedState& state) : state_(state) {}
  ~EmbeddedIndexGuard() { RemoveEmbeddedIndex(state_); }
  EmbeddedIndexGuard(const EmbeddedIndexGuard&) = delete;
  EmbeddedIndexGuard& operator=(const EmbeddedIndexGuard&) = delete;

 private:
  const EmbeddedState& state_;
};

}  // namespace plova
