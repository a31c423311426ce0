#pragma once
// The set's SHA-256 list as the jobs on a set read it (the format is in format/Sha256List.h): the
// digests of its pieces, found by the paths the jobs locate the pieces at, and the restored
// file's. Only a piece the index names is ever looked up, so a name the list holds never leads a
// read anywhere; a piece the list does not name is checked by its CRC alone.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "format/EmbeddedIndex.h"
#include "format/Sha256List.h"

namespace plova {

class SetDigests {
 public:
  SetDigests(std::string folder, const Sha256List& list);
  // The list's digest of the piece file at path (a path below the list's folder), or null.
  const Sha256Digest* Piece(const std::string& path) const;
  // The restored file's digest, when the list gives it.
  const std::optional<Sha256Digest>& Restored() const { return restored_; }
  size_t PieceLines() const { return pieces_.size(); }

 private:
  std::string folder_;
  std::unordered_map<std::string, Sha256Digest> pieces_;  // a set has up to 10,000 pieces
  std::optional<Sha256Digest> restored_;
};

struct SetDigestsLoad {
  std::shared_ptr<const SetDigests> digests;  // null: no list, or one that cannot be used
  // Why the list is not used, or which of its lines were passed over (untranslated); empty when
  // there is no list or all of it is used.
  std::string problem;
};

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
