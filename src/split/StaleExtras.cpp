/*
 * Gathers the files to delete first and unlinks them afterwards, so every check, including the
 * scan of recovery files, is done before anything is removed.
 */
#include "split/StaleExtras.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "format/Par2Packets.h"
#include "format/Sha256List.h"
#include "platform/FileUtil.h"
#include "split/RecoveryFiles.h"

namespace plova {

bool RemoveStaleExtras(const std::string& indexPath, const std::vector<std::string>& ownFiles,
                       std::string& failed) {
  failed.clear();
  std::vector<FileId> own;
  // Own files are matched by file identity, not path text, so a differently spelled path still
  // protects them.
  for (const std::string& path : ownFiles) own.push_back(FileIdOfPath(path, false));
  auto removable = [&](const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link is left alone.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return std::find(own.begin(), own.end(), FileIdOfStat(st)) == own.end();
  };
  std::vector<std::string> stale;
  if (const std::string list = Sha256ListPath(indexPath); removable(list)) stale.push_back(list);
  for (const std::string& path : ExistingRecoveryFiles(indexPath)) {
    if (!removable(path)) continue;
    Par2PacketScan scan;
    ScanPar2File(path, scan);
    if (!scan.setIds.empty()) stale.push_back(path);
  }
  for (const std::string& path : stale) {
    // A file already gone counts as removed; after a failure the loop continues, and failed keeps
    // the first path.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && failed.empty()) failed = path;
  }
  return failed.empty();
}

}  // namespace plova
