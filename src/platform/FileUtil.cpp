/*
 * Reads, writes, identifies and lists POSIX files, giving file errors back as false, an empty
 * value or a closed UniqueFd. The whole-buffer reads and writes share one loop, TransferAll, which
 * hides short transfers and EINTR. WriteFileAtomic joins the parts: it works out the mode through
 * CurrentUmask, which itself reads a /proc file with ReadWholeFile, then fills a temporary with
 * WriteAll and commits it.
 */
#include "platform/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/FailureCause.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/UniqueFd.h"

namespace plova {

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; fstat then refuses whatever is
// not a regular file. The loop reads to the end instead of trusting st_size, since /proc files
// report 0.
bool ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes) {
  out.clear();
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.IsOpen()) return false;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
    return false;
  }
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Tested before the append, so out never exceeds maxBytes: with a limit of 100000, 65536 bytes
    // fit, and 40000 more would make 105536 and are refused.
    if (n < 0 || out.size() + static_cast<size_t>(n) > maxBytes) {  // the file may grow while we read
      out.clear();
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// Without followLinks a symbolic link gives its own identity, not its target's.
FileId FileIdOfPath(const std::string& path, bool followLinks) {
  struct stat st;
  if (path.empty() || (followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return {};
  return FileIdOfStat(st);
}

FileId FileIdOfFd(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return {};
  return FileIdOfStat(st);
}

namespace {

// Calls transfer (read or write) until all of len bytes have gone, retrying short transfers and
// EINTR. False on an error or when nothing more goes (a read at the end of the file).
template <class Transfer, class Byte>
bool TransferAll(Transfer transfer, int fd, Byte* p, size_t len) {
  // If 6 of 10 bytes go, p moves on by 6 and the next call asks for 4. A len of 0 succeeds without
  // a call.
  while (len > 0) {
    const ssize_t n = transfer(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t len) {
  errno = 0;  // a write of nothing gives no reason
  if (TransferAll(::write, fd, static_cast<const char*>(data), len)) return true;
  NoteFailureCause(errno);
  return false;
}

bool ReadAll(int fd, void* data, size_t len) {
  return TransferAll(::read, fd, static_cast<char*>(data), len);
}

bool ReadAllAt(int fd, void* data, size_t len, int64_t offset) {
  // pread leaves the descriptor's own position alone, so the offset has to advance here: 1000
  // bytes got at 8192 make the retry start at 9192.
  auto readAt = [&offset](int f, char* p, size_t n) {
    const ssize_t got = ::pread(f, p, n, static_cast<off_t>(offset));
    if (got > 0) offset += got;
    return got;
  };
  return TransferAll(readAt, fd, static_cast<char*>(data), len);
}

void ReserveRoomAhead(int fd, int64_t length) {
  struct statfs fs;
  // The reservation is only a help, so its result is dropped; KEEP_SIZE leaves the visible file
  // length unchanged.
  if (length <= 0 || ::fstatfs(fd, &fs) != 0 || fs.f_type == TMPFS_MAGIC) return;
  (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length));
}

unsigned CurrentUmask() {
  // /proc keeps the mask readable without the set-and-restore race of umask().
  std::string status;
  if (ReadWholeFile("/proc/self/status", status, 1 << 20)) {
    size_t at = status.find("\nUmask:");
    if (at != std::string::npos) {
      char* end = nullptr;
      // 7 is the length of "\nUmask:". The digits are octal, so "0022" gives 18; end still at the
      // start means no number was found.
      unsigned long v = std::strtoul(status.c_str() + at + 7, &end, 8);
      if (end != status.c_str() + at + 7) return static_cast<unsigned>(v & 0777);
    }
  }
  // For a moment the whole process has mask 022, which files created by other threads would get.
  mode_t m = umask(022);
  umask(m);
  return static_cast<unsigned>(m);
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
  if (path.empty()) return false;
  std::string target = path;
  struct stat st;
  // A rename onto the link would replace the link itself, so the file it leads to becomes the
  // target.
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return false;  // a dangling link: refuse rather than guess
    target = resolved;
  }
  // A new file gets, for example, 0666 & ~022 = 0644; an existing one keeps its own mode.
  unsigned mode = 0666 & ~CurrentUmask();
  if (stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    mode = st.st_mode & 07777;
  }
  RemoveStaleTemporaries(FolderPart(target), SaveTempTag);
  SafeOutput out;
  // fchmod is not subject to the umask, so the mode lands exactly. Commit comes last and is
  // reached only when every byte was written.
  return out.Create(target, SaveTempTag, 0600) && fchmod(out.fd(), mode) == 0 &&
         WriteAll(out.fd(), bytes.data(), bytes.size()) && out.Commit();
}

bool MakeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  struct stat st;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // "/a/b" gives "/a", then "/a/b". EEXIST also covers a plain file of that name, so the closing
    // stat checks that the result is a folder.
    pos = path.find('/', pos + 1);
    std::string part = path.substr(0, pos);
    if (part.empty() || part == "/") continue;
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

UniqueFd OpenBeneath(const std::string& folder, const std::string& relative) {
  if (!IsSafeRelativePath(relative)) {
    errno = EINVAL;
    return UniqueFd();
  }
  // The folder itself is the caller's and may be reached through links; below it nothing is.
  UniqueFd dir(open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  size_t start = 0;
  for (size_t slash; dir.IsOpen() && (slash = relative.find('/', start)) != std::string::npos;
       start = slash + 1) {
    const std::string part = relative.substr(start, slash - start);
    // For "a/b/c.bin" this opens a, then b inside it; O_NOFOLLOW makes a link at either step fail.
    // The old descriptor is used before Reset replaces it.
    dir.Reset(openat(dir.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!dir.IsOpen()) return UniqueFd();
  const std::string name = relative.substr(start);
  // Looked at before it is opened: opening a device can have effects of its own.
  struct stat st;
  if (fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return UniqueFd();
  if (S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return UniqueFd();
  }
  if (!S_ISREG(st.st_mode)) {
    errno = EISDIR;
    return UniqueFd();
  }
  UniqueFd fd(openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.IsOpen() && FileIdOfFd(fd.get()) != FileIdOfStat(st)) {
    errno = EISDIR;  // replaced between the look and the open
    return UniqueFd();
  }
  return fd;
}

// A folder that cannot be opened looks like an empty one. Sorting by bytes gives a stable order,
// with "10" before "9", because readdir promises none.
std::vector<std::string> ListFolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace plova
