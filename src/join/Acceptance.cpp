#include "join/Acceptance.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "format/EmbeddedIndex.h"
#include "format/KpxReader.h"
#include "job/JobHost.h"
#include "platform/FailureCause.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/Catalogue.h"

namespace plova {

std::string JobCaption(JoinMode mode) {
  switch (mode) {
    case JoinMode::Join:
      return Tr("結合錯誤");
    case JoinMode::Check:
      return Tr("檢查錯誤");
    case JoinMode::Delete:
      return Tr("刪除錯誤");
  }
  return "";
}

bool AcceptIndexFile(JoinMode mode, const std::string& path, const EmbeddedState& embedded,
                     const std::string& caption, JoinRequest& in, JobHost& host, KpxReader& reader,
                     KpxHeader& header, bool cutRestoredName) {
  reader.Close();
  auto refuse = [&](const std::string& text) {
    reader.Close();
    host.ReportResult(text, caption, IconKind::Error);
    return false;
  };
  if (path.empty()) return refuse(Tr("請輸入指定KPX檔名"));
  if (!FileExists(path)) return refuse(Tr("KPX檔案沒有看到"));
  if (mode == JoinMode::Join && cutRestoredName) {
    in.restoredName = NamePart(in.restoredName);
    if (in.renameRestored && in.restoredName.empty()) return refuse(Tr("請指定一下復原檔名"));
  }
  // An open or a read that failed says why.
  auto unreadable = [&] {
    if (reader.error() == KpxError::CannotOpen) NoteFailureCause(reader.fault().systemError);
    return refuse(Tr("KPX檔案無法開啟"));
  };
  if (!OpenJobIndex(reader, path, embedded)) return unreadable();
  // A file too short for a header cannot be read as one, whatever its first bytes say.
  if (reader.Size() < static_cast<int64_t>(KpxHeaderSize)) return refuse(Tr("KPX檔案無法開啟"));
  if (!reader.ReadHeader(header)) return reader.error() == KpxError::NotIndex ? refuse(Tr("KPX檔案不存在")) : unreadable();
  return true;
}

bool AcceptJobIndex(JoinMode mode, JoinRequest& in, const EmbeddedState& embedded, JobHost& host,
                    JoinOutputs& out, KpxReader& reader, KpxHeader& header, const std::string& caption,
                    bool cutRestoredName) {
  const std::string before = in.restoredName;
  const bool accepted =
      AcceptIndexFile(mode, in.indexPath, embedded, caption.empty() ? JobCaption(mode) : caption, in, host,
                      reader, header, cutRestoredName);
  // Compared whether or not the index was accepted: a refusal after the cut has changed the name
  // too, and out must say so.
  if (in.restoredName != before) {
    out.restoredNameCut = true;
    out.restoredName = in.restoredName;
  }
  return accepted;
}

std::optional<int> SearchDepth(PieceSearch search) {
  switch (search) {
    case PieceSearch::BesideIndex:
      break;
    case PieceSearch::OneLevel:
      return 1;
    case PieceSearch::TwoLevels:
      return 2;
    case PieceSearch::AllLevels:
      return std::nullopt;
  }
  return 0;
}

namespace {

// One folder's listing for the piece search: the names of everything that is no folder (a
// candidate, FileExists decides), and the subfolders the search enters in byte-wise order: real
// folders only (no links), none beginning with ".".
struct SearchListing {
  std::vector<std::string> names;
  std::vector<std::string> subfolders;
};

SearchListing ListForSearch(const std::string& folder) {
  SearchListing listing;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return listing;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      isFolder = lstat((folder + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (!isFolder) {
      listing.names.emplace_back(name);
    } else if (name[0] != '.') {
      listing.subfolders.emplace_back(name);
    }
  }
  closedir(dir);
  std::sort(listing.subfolders.begin(), listing.subfolders.end());  // byte-wise: compares as unsigned
  return listing;
}

}  // namespace

PieceLocator::PieceLocator(std::string folder, PieceSearch search)
    : folder_(std::move(folder)), depth_(SearchDepth(search)) {}

// Depth first, each folder before its subfolders, these in byte-wise order: the order in which a
// search folder by folder would look, so the first place listed for a name is the one it finds.
void PieceLocator::ListTree() {
  listed_ = true;
  struct Pending {
    std::string folder;
    std::optional<int> depth;  // levels still allowed below it, none without limit
  };
  std::vector<Pending> stack{{folder_, depth_}};
  while (!stack.empty()) {
    Pending at = std::move(stack.back());
    stack.pop_back();
    const auto index = static_cast<uint32_t>(folders_.size());
    SearchListing listing = ListForSearch(at.folder);
    for (std::string& name : listing.names) places_[std::move(name)].push_back(index);
    if (at.depth != 0) {
      const std::optional<int> below = at.depth ? std::optional<int>(*at.depth - 1) : std::nullopt;
      for (auto it = listing.subfolders.rbegin(); it != listing.subfolders.rend(); ++it) {
        stack.push_back({at.folder + *it + "/", below});
      }
    }
    folders_.push_back(std::move(at.folder));
  }
}

namespace {

// FileExists, telling which file is there.
bool FileThere(const std::string& path, FileId& found) {
  struct stat st;
  found = {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  found = FileIdOfStat(st);
  return true;
}

}  // namespace

bool PieceLocator::Search(const std::string& name, std::string& path, FileId& id) {
  if (FileThere(path, id)) return true;
  if (depth_ == 0) return false;
  if (!listed_) ListTree();
  const auto found = places_.find(name);
  if (found == places_.end()) return false;
  // A place is looked at again: a file deleted since the listing (by a delete of this job) is
  // passed over for the next place, as a search made now would.
  for (uint32_t index : found->second) {
    if (index == 0) continue;  // the piece folder itself, looked at above
    std::string candidate = folders_[index] + name;
    if (FileThere(candidate, id)) {
      path = std::move(candidate);
      return true;
    }
  }
  return false;
}

bool PieceLocator::Locate(const std::string& storedName, std::string& path, FileId* found) {
  path.clear();
  FileId id;
  if (found != nullptr) *found = {};
  if (!IsSafeComponent(storedName)) return false;
  std::string stored = folder_ + storedName;
  if (IsValidUtf8(storedName)) {
    path = stored;
    Search(storedName, path, id);
    if (found != nullptr) *found = id;
    return true;
  }
  std::string there = stored;
  if (!Search(storedName, there, id)) {
    const std::string decoded = Big5ToUtf8(storedName);
    there = folder_ + decoded;
    if (!IsSafeComponent(decoded) || !Search(decoded, there, id)) there = stored;  // reported missing under the index's name
  }
  path = there;
  if (found != nullptr) *found = id;
  return true;
}

}  // namespace plova
