/*
 * Finds the SHA-256 list beside a set's index and turns it into lookups for the jobs.
 * LoadJobDigests settles which index path the list is named after, going through ListedIndexPath
 * for a piece that carries its index, and LoadSetDigests reads the list and turns down one made
 * for another index. The resulting SetDigests answers by piece path and supplies RestoredCheck,
 * which hashes a restored file while it is written. What is wrong with a list travels as text
 * beside the digests.
 */
#include "join/SetDigests.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Catalogue.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace plova {

namespace {

constexpr std::string_view Sha256Suffix = ".sha256";

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The text must be longer than the tail, so a file named just ".sha256" does not count: it would
// leave an empty index name.
bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() > tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

SetDigests::SetDigests(std::string folder, const Sha256List& list) : folder_(std::move(folder)) {
  pieces_.reserve(list.entries.size());
  // emplace keeps the first digest when a name comes twice.
  for (const Sha256Entry& entry : list.entries) pieces_.emplace(entry.name, entry.digest);
  restoredBlocks_ = list.restoredBlocks;
  if (list.restored) restored_ = list.restored->digest;
  belongsToIndex_ = list.index.has_value();
}

// Block digests are preferred. When their count does not fit the size, the misfit is added to
// problem and the whole-file digest, if the list has one, is still tried.
RestoredCheck::RestoredCheck(const SetDigests* digests, int fd, int64_t size, std::string& problem) {
  if (digests == nullptr) return;
  if (const std::optional<RestoredBlocks>& blocks = digests->RestoredByBlock()) {
    if (static_cast<size_t>(DigestBlockCount(size, blocks->blockSize)) == blocks->blocks.size()) {
      expected_ = blocks->blocks;
      digester_.emplace(fd, size, blocks->blockSize, DigestThreads(), 0);
      return;
    }
    const std::string misfit = Tr("復原檔案的區塊和大小不符");
    problem = problem.empty() ? misfit : Tr("%1；%2", problem, misfit);
  }
  if (const std::optional<Sha256Digest>& whole = digests->Restored()) {
    if (size > 0) {
      expected_ = {*whole};
    } else {
      // An empty file has no block to compare, so its digest, that of no bytes, is settled here
      // and expected_ stays empty.
      emptyMismatch_ = *whole != Sha256Stream().Final();
    }
    digester_.emplace(fd, size, std::max<int64_t>(size, 1), 1, 0);
  }
}

// An empty result from Finish equals no vector, not even an empty expected_, so a failed read can
// never pass as a match.
bool RestoredCheck::Matches() {
  if (!digester_) return true;
  const std::optional<std::vector<Sha256Digest>> blocks = digester_->Finish();
  unreadable_ = !blocks.has_value();
  return !emptyMismatch_ && blocks == expected_;
}

// With folder "/a/", the path "/a/sub/p.001" is looked up as "sub/p.001". The pointer leads into
// pieces_ and lasts as long as this object.
const Sha256Digest* SetDigests::Piece(const std::string& path) const {
  if (path.compare(0, folder_.size(), folder_) != 0) return nullptr;
  std::string relative = path.substr(folder_.size());
  // A list beside an index named without a folder is the current folder's, however the path says so.
  if (folder_.empty() && relative.compare(0, 2, "./") == 0) relative.erase(0, 2);
  const auto found = pieces_.find(relative);
  return found == pieces_.end() ? nullptr : &found->second;
}

std::string ListNotUsedLine(const std::string& problem) {
  return Tr("沒有使用SHA-256清單：%1", MaskControls(problem));
}

SetDigestsLoad LoadSetDigests(const std::string& extrasIndexPath, const Sha256Digest& indexDigest) {
  SetDigestsLoad load;
  const std::string listPath = Sha256ListPath(extrasIndexPath);
  if (!Exists(listPath)) return load;
  Sha256List list;
  Sha256ListFault fault;
  if (!ReadSha256List(listPath, list, fault)) {
    load.problem = DescribeSha256Fault(fault);
    return load;
  }
  if (list.index && *list.index != indexDigest) {
    load.problem = Tr("%1：這個清單屬於別的KPX檔案", listPath);
    return load;
  }
  // Unlike the failures above, faulty lines cost only themselves: problem and digests are then
  // both set.
  if (!list.clean()) {
    load.problem = DescribeSha256Fault(list.faults.front());
    if (list.faultCount > 1) load.problem += TrN(" (略過了%1行)", " (略過了%1行)", list.faultCount, list.faultCount);
  }
  load.digests = std::make_shared<SetDigests>(FolderPart(listPath), list);
  return load;
}

SetDigestsLoad LoadJobDigests(const std::string& path, const EmbeddedState& embedded) {
  std::string extras = path;
  if (!Exists(Sha256ListPath(path))) extras = embedded.present() ? ListedIndexPath(path) : std::string();
  Sha256Digest indexDigest;
  // Without a list there is nothing to compare an index digest with, so it is not computed.
  if (extras.empty() || !IndexDigestOf(path, embedded, indexDigest)) return {};
  return LoadSetDigests(extras, indexDigest);
}

std::string ListedIndexPath(const std::string& piecePath) {
  const std::string folder = FolderPart(piecePath);
  const std::string piece = NamePart(piecePath);
  for (const std::string& name : ListFolderNames(folder)) {
    if (!EndsWith(name, Sha256Suffix)) continue;
    // "set.sha256" is the list of an index "set.KPX" (any extension gives that list).
    const std::string index = folder + name.substr(0, name.size() - Sha256Suffix.size()) + ".KPX";
    Sha256List list;
    Sha256ListFault fault;
    // The name built must lead back to this very list, since LoadSetDigests derives the list's
    // path from the index path again.
    if (Sha256ListPath(index) == folder + name && ReadSha256List(folder + name, list, fault) &&
        FindSha256Entry(list.entries, piece) != nullptr) {
      return index;
    }
  }
  return {};
}

}  // namespace plova
