#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/Paths.h"
#include "platform/UniqueFd.h"

namespace plova {

namespace {

std::mutex heldMutex;
// Lock files this process holds, with the pid that took them: a forked child has a copy of this
// table but not a lock of its own.
std::map<std::string, pid_t> held;

}  // namespace

std::string PrivateRuntimeFolder(const std::string& base) {
  if (base.empty()) return std::string();
  std::string folder = WithSlash(base) + "plova-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  struct stat st;
  // lstat: a link planted under a shared /tmp must not steer our lock elsewhere.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    return std::string();
  }
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return std::string();
  return folder + "/";
}

std::string ChooseRuntimeFolder(const char* xdg, const std::vector<std::string>& bases) {
  if (xdg && xdg[0] == '/') {
    struct stat st;
    if (stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0) {
      return WithSlash(xdg);
    }
  }
  for (const std::string& base : bases) {
    std::string folder = PrivateRuntimeFolder(base);
    if (!folder.empty()) return folder;
  }
  return std::string();
}

std::string RuntimeFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::vector<std::string> bases = {tmp && tmp[0] == '/' ? tmp : "/tmp"};
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (cache && cache[0] == '/') {
    bases.emplace_back(cache);
  } else if (home && home[0] == '/') {
    bases.push_back(WithSlash(home) + ".cache");
  }
  if (bases.size() > 1) mkdir(bases.back().c_str(), 0700);  // a fresh account may not have one yet
  return ChooseRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), bases);
}

InstanceLock LockInstanceFile(const std::string& folder, const std::string& name) {
  if (folder.empty() || !IsSafeComponent(name)) return InstanceLock::Unavailable;
  std::string path = JoinPath(folder, name);
  std::lock_guard<std::mutex> guard(heldMutex);
  auto it = held.find(path);
  if (it != held.end() && it->second == getpid()) return InstanceLock::Acquired;

  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd.IsOpen()) return InstanceLock::Unavailable;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return InstanceLock::Unavailable;
  int r;
  do {
    r = flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return errno == EWOULDBLOCK ? InstanceLock::HeldElsewhere : InstanceLock::Unavailable;
  // Never closed: the lock lives as long as the process, and the kernel drops it at the end.
  fd.Release();
  held[path] = getpid();
  return InstanceLock::Acquired;
}

bool AcquireSingleInstance(const std::string& name) {
  return LockInstanceFile(RuntimeFolder(), name) == InstanceLock::Acquired;
}

}  // namespace plova
