/*
 * Remembers which files and folders were absent before a job touched them, and takes them away
 * again on request. The Note calls must come before the job creates anything, since absence is
 * tested at that moment.
 */
#include "platform/MadeFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Paths.h"

namespace plova {

namespace {

bool Exists(const std::string& path) {
  // A dangling link counts as present too, because lstat does not follow it.
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

void MadeFiles::NoteFile(const std::string& path) {
  if (!Exists(path)) files_.push_back(path);
}

void MadeFiles::NoteFolders(const std::string& path) {
  std::vector<std::string> missing;
  std::string folder = path;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  while (!folder.empty() && folder != "." && !Exists(folder)) {
    missing.push_back(folder);
    folder = FolderPart(folder);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
  }
  // With only a present, a/b/c collects a/b/c, then a/b; reversing stores the parent first, so
  // RemoveMade's backward walk meets children first.
  folders_.insert(folders_.end(), missing.rbegin(), missing.rend());
}

MadeFiles::Removal MadeFiles::RemoveMade() {
  Removal result;
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
    struct stat st;
    if (::lstat(it->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(it->c_str()) == 0 || errno == ENOENT) {
      ++result.removed;
    } else {
      result.failed.push_back(*it);
    }
  }
  // A folder that is not empty holds something that is not the job's; it stays.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) ::rmdir(it->c_str());
  files_.clear();
  folders_.clear();
  return result;
}

}  // namespace plova
