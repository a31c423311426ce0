/*
 * Admits a job to its index and then finds the files of its pieces. AcceptJobIndex runs the checks
 * of AcceptIndexFile and, on success, leaves the reader just past the header, ready for the texts
 * and records. Pieces are then looked up by stored name through a PieceLocator. SearchSubdirs and
 * the locator share one recursive walk, SearchIn, and differ in how long the folder listings live:
 * for one search, or as long as the locator.
 */
#include "join/Acceptance.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "format/EmbeddedIndex.h"
#include "format/KpxReader.h"
#include "job/JobHost.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace plova {

std::string JobCaption(JoinMode mode) {
  switch (mode) {
    case JoinMode::Join:
      return "結合錯誤";
    case JoinMode::Check:
      return "檢查錯誤";
    case JoinMode::Delete:
      return "刪除錯誤";
  }
  return "";
}

bool AcceptIndexFile(JoinMode mode, const std::string& path, const EmbeddedState& embedded,
                     const std::string& caption, JoinRequest& in, JobHost& host, KpxReader& reader,
                     KpxHeader& header, bool cutRestoredName) {
  reader.Close();
  auto refuse = [&](const char* text) {
    reader.Close();
    host.ReportResult(text, caption, IconKind::Error);
    return false;
  };
  if (path.empty()) return refuse("請輸入指定KPX檔名");
  if (!FileExists(path)) return refuse("KPX檔案沒有看到");
  // Comes after the existence check, so a missing index leaves the typed name uncut. The cut
  // happens even without renameRestored; only the refusal of an empty name depends on it.
  if (mode == JoinMode::Join && cutRestoredName) {
    in.restoredName = NamePart(in.restoredName);
    if (in.renameRestored && in.restoredName.empty()) return refuse("請指定一下復原檔名");
  }
  if (!OpenJobIndex(reader, path, embedded)) return refuse("KPX檔案無法開啟");
  // A file too short for a header cannot be read as one, whatever its first bytes say.
  if (reader.Size() < static_cast<int64_t>(KpxHeaderSize)) return refuse("KPX檔案無法開啟");
  if (!reader.ReadHeader(header)) {
    return refuse(reader.error() == KpxError::NotIndex ? "KPX檔案不存在" : "KPX檔案無法開啟");
  }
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

int SearchDepth(PieceSearch search) {
  switch (search) {
    case PieceSearch::BesideIndex:
      break;
    case PieceSearch::OneLevel:
      return 1;
    case PieceSearch::TwoLevels:
      return 2;
    case PieceSearch::AllLevels:
      return -1;
  }
  return 0;
}

std::vector<std::string> ListSearchFolders(const std::string& folder) {
  std::vector<std::string> names;
  const std::string listed = folder.empty() ? std::string(".") : folder;
  DIR* dir = opendir(listed.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // also "." and ".."
    bool isFolder = entry->d_type == DT_DIR;
    // Some file systems give no type here. lstat, unlike stat, does not follow a link, so a link
    // to a folder stays out in this case as well.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      isFolder = lstat((folder + entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (isFolder) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());  // byte-wise: char_traits<char> compares as unsigned
  return names;
}

namespace {

// Tries path itself, then the same name in each subfolder. With depth 1, "set/a" is tried, then
// "set/x/a" at depth 0, which goes no deeper. A depth of -1 is never counted down, so it never
// reaches 0.
bool SearchIn(int depth, std::string& path,
              const std::function<const std::vector<std::string>&(const std::string&)>& list) {
  if (FileExists(path)) return true;
  if (depth == 0) return false;
  if (depth > 0) --depth;
  const std::string folder = FolderPart(path);
  const std::string name = NamePart(path);
  // The loop holds a reference to this listing while deeper calls add others; std::map leaves its
  // elements in place on insertion, which a replacement container must do too.
  for (const std::string& sub : list(folder)) {
    std::string candidate = folder + sub + "/" + name;
    if (SearchIn(depth, candidate, list)) {
      path = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

bool SearchSubdirs(int depth, std::string& path) {
  // Each folder's listing lives until the search ends: the walk holds one per level.
  std::map<std::string, std::vector<std::string>> listings;
  return SearchIn(depth, path, [&listings](const std::string& folder) -> const std::vector<std::string>& {
    auto it = listings.find(folder);
    if (it == listings.end()) it = listings.emplace(folder, ListSearchFolders(folder)).first;
    return it->second;
  });
}

void FindPiece(PieceSearch search, std::string& path) {
  int depth = SearchDepth(search);
  if (depth != 0) SearchSubdirs(depth, path);
}

PieceLocator::PieceLocator(std::string folder, PieceSearch search)
    : folder_(std::move(folder)), depth_(SearchDepth(search)) {}

// A folder is listed on first use and not again, so subfolders made later go unseen. Files are not
// cached: FileExists asks anew each time.
const std::vector<std::string>& PieceLocator::Subfolders(const std::string& folder) {
  auto it = listings_.find(folder);
  if (it == listings_.end()) it = listings_.emplace(folder, ListSearchFolders(folder)).first;
  return it->second;
}

bool PieceLocator::Search(int depth, std::string& path) {
  if (depth == 0) return FileExists(path);
  return SearchIn(depth, path, [this](const std::string& folder) -> const std::vector<std::string>& {
    return Subfolders(folder);
  });
}

// True means only that the name was usable, not that a file was found: on a miss path still names
// the expected place, and opening it shows the piece is missing.
bool PieceLocator::Locate(const std::string& storedName, std::string& path) {
  path.clear();
  if (!IsSafeComponent(storedName)) return false;
  std::string stored = folder_ + storedName;
  if (IsValidUtf8(storedName)) {
    path = stored;
    Search(depth_, path);
    return true;
  }
  std::string found = stored;
  if (Search(depth_, found)) {
    path = found;
    return true;
  }
  const std::string decoded = Big5ToUtf8(storedName);
  // Decoding yields a new name, so it must pass the one-plain-name test again before it is joined
  // to the folder.
  if (IsSafeComponent(decoded)) {
    found = folder_ + decoded;
    if (Search(depth_, found)) {
      path = found;
      return true;
    }
  }
  path = stored;  // reported missing under the name the index gives
  return true;
}

}  // namespace plova
