#include "cli/StdinSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Paths.h"
#include "platform/UniqueFd.h"

namespace plova::cli {

StdinSource::~StdinSource() {
  if (!path_.empty()) ::unlink(path_.c_str());
  if (!folder_.empty()) ::rmdir(folder_.c_str());
}

bool StdinSource::Copy(const std::string& name, JobHost& host, std::string& problem) {
  std::string shownName = NamePart(name);
  if (shownName.empty() || shownName == "." || shownName == "..") shownName = "stdin";
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/plova-stdin-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    problem = "cannot make a folder for standard input in " + FolderPart(pattern) + ": " + std::strerror(errno);
    return false;
  }
  folder_ = pattern;
  path_ = folder_ + "/" + shownName;
  UniqueFd out(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!out.IsOpen()) {
    problem = "cannot make " + path_ + ": " + std::strerror(errno);
    path_.clear();
    return false;
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    if (host.StopRequested()) {
      problem = "stopped while reading standard input";
      return false;
    }
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = std::string("cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        problem = "cannot write " + path_ + ": " + std::strerror(w < 0 ? errno : ENOSPC);
        return false;
      }
      done += w;
    }
  }
  struct stat named;
  if (!name.empty() && ::stat(name.c_str(), &named) == 0) {
    const timespec times[2] = {named.st_atim, named.st_mtim};
    ::futimens(out.get(), times);
  }
  if (!out.Close()) {
    problem = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace plova::cli
