/*
 * Drains standard input into a file inside a fresh mkdtemp folder, so that later code can open the
 * input by path. Copy records folder and file in members, and the destructor removes whatever is
 * recorded, so a copy that fails or stops halfway is cleaned up like a finished one. Call Copy
 * once per object: a second call would overwrite both paths and leave the first pair on disk.
 */
#include "cli/StdinSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/FailureCause.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "platform/Catalogue.h"

namespace plova::cli {

StdinSource::~StdinSource() {
  // The file goes first, because rmdir removes only an empty folder.
  if (!path_.empty()) ::unlink(path_.c_str());
  if (!folder_.empty()) ::rmdir(folder_.c_str());
}

bool StdinSource::Copy(const std::string& name, JobHost& host, std::string& problem) {
  std::string shownName = NamePart(name);
  // "." and ".." would name a folder, not a file inside the new one.
  if (shownName.empty() || shownName == "." || shownName == "..") shownName = "stdin";
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/plova-stdin-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    problem = Tr("無法在 %1 建立標準輸入用的資料夾：%2", FolderPart(pattern), ReasonText(errno));
    return false;
  }
  folder_ = pattern;
  path_ = folder_ + "/" + shownName;
  UniqueFd out(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!out.IsOpen()) {
    problem = Tr("無法建立 %1：%2", path_, ReasonText(errno));
    // With no file made there is nothing to unlink; folder_ stays set, so the folder still goes.
    path_.clear();
    return false;
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    if (host.StopRequested()) {
      problem = Tr("讀取標準輸入時被停下來了");
      return false;
    }
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = Tr("無法讀取標準輸入：%1", ReasonText(errno));
      return false;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // A write that returns 0 sets no errno, so it is reported as a full disk.
        problem = Tr("無法寫入 %1：%2", path_, ReasonText(w < 0 ? errno : ENOSPC));
        return false;
      }
      done += w;
    }
  }
  struct stat named;
  // The times are set after the last write, which would otherwise move the modification time
  // again.
  if (!name.empty() && ::stat(name.c_str(), &named) == 0) {
    const timespec times[2] = {named.st_atim, named.st_mtim};
    ::futimens(out.get(), times);
  }
  if (!out.Close()) {
    problem = Tr("無法寫入 %1：%2", path_, ReasonText(errno));
    return false;
  }
  return true;
}

}  // namespace plova::cli
