#pragma once
// The set's SHA-256 list as the jobs on a set read it (the format is in format/Sha256List.h): the
// digests of its pieces, found by the paths the jobs locate the pieces at, and the restored
// file's. Only a piece the index names is ever looked up, so a name the list holds never leads a
// read anywhere; a piece the list does not name is checked by its CRC alone.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "format/BlockDigests.h"
#include "format/EmbeddedIndex.h"
#include "format/Sha256List.h"

namespace plova {

class SetDigests {
 public:
  SetDigests(std::string folder, const Sha256List& list);
  // The list's digest of the piece file at path (a path below the list's folder), or null.
  const Sha256Digest* Piece(const std::string& path) const;
  // The restored file's digests by block, when the list gives them.
  const std::optional<RestoredBlocks>& RestoredByBlock() const { return restoredBlocks_; }
  // The whole restored file's digest, when a list of an earlier version gives it.
  const std::optional<Sha256Digest>& Restored() const { return restored_; }
  size_t PieceLines() const { return pieces_.size(); }
  // Whether the list names the index it belongs to ("# index:"; LoadSetDigests takes such a list
  // only for that index): a piece's digest then proves its file is the one the split wrote. A list
  // without that line may have been made by hand over pieces as they lie.
  bool BelongsToIndex() const { return belongsToIndex_; }

 private:
  std::string folder_;
  std::unordered_map<std::string, Sha256Digest> pieces_;  // a set has up to 10,000 pieces
  std::optional<RestoredBlocks> restoredBlocks_;
  std::optional<Sha256Digest> restored_;
  bool belongsToIndex_ = false;
};

// The restored file checked against the set's list while a join writes it: read back from the
// file by block on threads of its own (see format/BlockDigests.h), each block once it is written,
// so that the check ends soon after the last write. The whole file's digest of a list of an
// earlier version is taken so too, as one block.
class RestoredCheck {
 public:
  // Checks nothing when digests is null or gives no digest of the restored file. fd is the file
  // being written (open for reading too), of size bytes when complete. Blocks whose count does
  // not fit that size are not used: problem then says so.
  RestoredCheck(const SetDigests* digests, int fd, int64_t size, std::string& problem);
  bool Active() const { return digester_.has_value(); }
  // The file's bytes before upTo are final.
  void Written(int64_t upTo) {
    if (digester_) digester_->Available(upTo);
  }
  // Once the whole file is written: whether it is what the list says (true when nothing is
  // checked). A read that fails is a mismatch, and Unreadable tells it apart.
  bool Matches();
  bool Unreadable() const { return unreadable_; }

 private:
  std::vector<Sha256Digest> expected_;
  bool emptyMismatch_ = false;  // an empty file, whose whole digest the list gives otherwise
  bool unreadable_ = false;     // the file could not be read back whole
  std::optional<BlockDigester> digester_;
};

struct SetDigestsLoad {
  std::shared_ptr<const SetDigests> digests;  // null: no list, or one that cannot be used
  // Why the list is not used, or which of its lines were passed over (in the user's language);
  // empty when there is no list or all of it is used.
  std::string problem;
};

// The line a job's report ends with when the set's list was not used, or not all of it
// ("沒有使用SHA-256清單：" and the problem).
std::string ListNotUsedLine(const std::string& problem);

// The list of the set whose extras are named after extrasIndexPath, for the
// index whose bytes have indexDigest: not used when it cannot be read or says it belongs to
// another index (its "# index: " line differs). A list without that line is taken as it is.
SetDigestsLoad LoadSetDigests(const std::string& extrasIndexPath, const Sha256Digest& indexDigest);

// LoadSetDigests for a job on path (an index, or the last piece carrying it: embedded as
// LoadEmbeddedIndex gave it for path): the list named after path, or for such a piece the list of
// ListedIndexPath.
SetDigestsLoad LoadJobDigests(const std::string& path, const EmbeddedState& embedded);

// For a piece carrying an embedded index (the index whose file the split removed): the path of
// that index, "X.KPX", found as the first list "X.sha256" beside the piece, in byte-wise order,
// that names the piece; empty when none does.
std::string ListedIndexPath(const std::string& piecePath);

}  // namespace plova
