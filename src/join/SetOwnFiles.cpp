#include "join/SetOwnFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "format/EmbeddedIndex.h"
#include "format/Kpx.h"
#include "format/KpxReader.h"
#include "join/Acceptance.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

namespace plova {

namespace {

// path with its folder resolved through links and "..", so that two spellings of one place
// compare equal; path as given when the folder cannot be resolved.
std::string ResolvedPath(const std::string& path) {
  const std::string folder = FolderPart(path);
  char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (!real) return path;
  std::string resolved = real;
  std::free(real);
  return JoinPath(resolved, NamePart(path));
}

// Whether the file at path (a link not followed) begins with an index's signature: an output
// made from a saved report, which does not say where its index lies, still never replaces one.
bool IsAnIndex(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  std::array<uint8_t, KpxMagic.size()> start{};
  return fd.IsOpen() && ReadAll(fd.get(), start.data(), start.size()) && start == KpxMagic;
}

}  // namespace

SetOwnFiles SetOwnFiles::OfJob(const std::string& jobPath, PieceSearch search,
                               std::vector<std::string> pieceNames) {
  SetOwnFiles own;
  own.names_ = std::move(pieceNames);
  own.Add(jobPath);
  EmbeddedState embedded;
  LoadEmbeddedIndex(jobPath, embedded);
  KpxReader reader;
  if (!OpenJobIndex(reader, jobPath, embedded)) return own;
  const KpxIndex index = ReadKpxIndex(reader);
  const std::string folder = FolderPart(jobPath);
  if (IsSafeComponent(index.sourceName)) own.Add(folder + index.sourceName);
  own.tree_ = FolderPart(ResolvedPath(folder + "x"));
  PieceLocator locator(folder, search);
  for (const PieceRecord& record : index.pieces) {
    own.pieceNames_.push_back(record.pieceName);
    std::string path;
    if (locator.Locate(record.pieceName, path)) own.Add(path);
  }
  return own;
}

SetOwnFiles SetOwnFiles::OfNames(const std::vector<std::string>& pieceNames,
                                 const std::vector<std::string>& paths) {
  SetOwnFiles own;
  own.names_ = pieceNames;
  for (const std::string& path : paths) own.Add(path);
  return own;
}

void SetOwnFiles::Add(const std::string& path) {
  const FileId id = FileIdOfPath(path);
  if (id.valid) ids_.push_back(id);
  paths_.push_back(ResolvedPath(path));
}

bool SetOwnFiles::Holds(const std::string& path) const {
  const FileId id = FileIdOfPath(path, false);
  if (std::find(ids_.begin(), ids_.end(), id) != ids_.end()) return true;
  const std::string name = NamePart(path);
  if (std::find(names_.begin(), names_.end(), name) != names_.end()) return true;
  const std::string resolved = ResolvedPath(path);
  if (!tree_.empty() && resolved.compare(0, tree_.size(), tree_) == 0 &&
      std::find(pieceNames_.begin(), pieceNames_.end(), name) != pieceNames_.end()) {
    return true;
  }
  return std::find(paths_.begin(), paths_.end(), resolved) != paths_.end() || IsAnIndex(path);
}

}  // namespace plova
