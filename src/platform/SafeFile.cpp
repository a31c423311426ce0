/*
 * Writes a file under a temporary name and renames it into place. Create opens and locks the
 * temporary, the caller writes through its descriptor and reports the bytes to Wrote, and Commit
 * flushes, closes and renames. Abandon removes a temporary that was not committed. Wrote starts
 * the writing to the disk early, either itself or through the helper thread of WriteBackAside, and
 * RemoveStaleTemporaries tests the same lock to tell leftovers from files in use.
 */
#include "platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/FailureCause.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"

namespace plova {

namespace {

std::string FolderOf(const std::string& path) {
  const std::string folder = FolderPart(path);
  return folder.empty() ? "./" : folder;
}

// The closing dash keeps one tag from matching a longer one: the prefix for "join" does not fit a
// name made with "joins".
std::string TagPrefix(const char* tag) { return std::string(TempFilePrefix) + tag + "-"; }

}  // namespace

std::string RandomNamePart() {
  uint64_t r = 0;
  // GRND_NONBLOCK returns at once when the random source is not ready; the clock and process
  // number then serve instead. A clash does no harm, since Create tries again when the name is
  // taken.
  if (getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    r = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
            0x9E3779B97F4A7C15ull ^
        static_cast<uint64_t>(getpid());
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(r));
  return text;
}

bool SafeOutput::Create(const std::string& finalPath, const char* tag, unsigned mode) {
  Abandon();
  if (finalPath.empty() || NamePart(finalPath).empty()) {
    errno = EINVAL;
    return false;
  }
  struct stat existing;
  if (::lstat(finalPath.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
      !S_ISLNK(existing.st_mode)) {
    errno = EISDIR;
    return false;
  }
  const std::string base = FolderPart(finalPath) + TagPrefix(tag);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = base + RandomNamePart();
    UniqueFd fd(::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.IsOpen()) {
      if (errno == EEXIST) continue;
      return false;
    }
    // The lock tells a cleaner that this temporary is in use. A cleaner may have taken the new
    // file for a stale one between the create and the lock: then the name no longer leads here.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 ||
        FileIdOfFd(fd.get()) != FileIdOfPath(temp, /*followLinks=*/false)) {
      continue;
    }
    fd_ = std::move(fd);
    written_ = flushedTo_ = 0;
    synced_ = false;
    temp_ = std::move(temp);
    final_ = finalPath;
    return true;
  }
  errno = EEXIST;
  return false;
}

// The writing to the disk of one file, asked for up to where Ask said last, on a thread of its
// own. Only advisory: Commit's flush still waits for every byte.
struct SafeOutput::Writeback {
  explicit Writeback(int file) : fd(file) {}
  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return quit || asked > started; });
      if (quit) return;
      const int64_t from = started;
      // Requests made while a range is being started merge: with started at 1 MiB, asking for 2
      // and then 3 MiB gives one range from 1 to 3 MiB.
      const int64_t to = started = asked;
      lock.unlock();
      ::sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE);
      lock.lock();
    }
  }
  void Ask(int64_t to) {
    {
      const std::lock_guard lock(mutex);
      asked = to;
    }
    changed.notify_one();
  }

  const int fd;
  std::mutex mutex;
  std::condition_variable changed;
  int64_t asked = 0;
  int64_t started = 0;
  bool quit = false;
  std::thread thread;
};

void SafeOutput::StopWriteback::operator()(Writeback* w) const {
  {
    const std::lock_guard lock(w->mutex);
    w->quit = true;
  }
  w->changed.notify_one();
  if (w->thread.joinable()) w->thread.join();
  delete w;
}

void SafeOutput::WriteBackAside() {
  if (!fd_.IsOpen() || aside_) return;
  std::unique_ptr<Writeback, StopWriteback> aside(new Writeback(fd_.get()));
  // Set before the thread exists, so no lock is needed; beginning at flushedTo_ leaves out what
  // Wrote has already asked for.
  aside->started = aside->asked = flushedTo_;
  try {
    // The thread keeps a pointer to the heap object, which stays valid when the SafeOutput holding
    // it is moved.
    aside->thread = std::thread([w = aside.get()] { w->Run(); });
  } catch (const std::system_error&) {
    return;
  }
  aside_ = std::move(aside);
}

bool SafeOutput::Flush() {
  if (!fd_.IsOpen()) return false;
  if (::fsync(fd_.get()) != 0) {
    // Noted before Abandon, whose close and unlink may change errno.
    NoteFailureCause(errno);
    Abandon();
    return false;
  }
  synced_ = true;
  return true;
}

bool SafeOutput::Commit(bool syncFolder) {
  if (!fd_.IsOpen()) return false;
  // The helper uses the same descriptor number, so it must have ended before Close frees that
  // number for another file.
  aside_.reset();
  // The first failed call is the reason the output is not in place.
  int error = synced_ || ::fsync(fd_.get()) == 0 ? 0 : errno;
  if (!fd_.Close() && error == 0) error = errno;
  if (error == 0 && ::rename(temp_.c_str(), final_.c_str()) != 0) error = errno;
  if (error != 0) {
    NoteFailureCause(error);
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  // The temporary name no longer exists; clearing it leaves a later Abandon nothing to unlink.
  temp_.clear();
  if (syncFolder) SyncFolder(FolderOf(final_));
  return true;
}

void SafeOutput::Wrote(size_t n) {
  constexpr int64_t WritebackStep = 1 << 20;
  synced_ = false;
  written_ += static_cast<int64_t>(n);
  // With two writes of 700000 bytes, the first stays below the step of 1048576; the second brings
  // written_ to 1400000 and starts the whole range from 0.
  if (!fd_.IsOpen() || written_ - flushedTo_ < WritebackStep) return;
  // Advisory: a failure here shows again, and is reported, at the fsync of Commit.
  if (aside_) {
    aside_->Ask(written_);
  } else {
    ::sync_file_range(fd_.get(), flushedTo_, written_ - flushedTo_, SYNC_FILE_RANGE_WRITE);
  }
  flushedTo_ = written_;
}

SafeOutput& SafeOutput::operator=(SafeOutput&& other) noexcept {
  if (this != &other) {
    Abandon();
    aside_ = std::move(other.aside_);
    fd_ = std::move(other.fd_);
    written_ = other.written_;
    flushedTo_ = other.flushedTo_;
    synced_ = std::exchange(other.synced_, false);
    // Emptied in other, or its destructor would unlink the temporary that now belongs to this
    // object.
    temp_ = std::exchange(other.temp_, std::string());
    final_ = std::exchange(other.final_, std::string());
  }
  return *this;
}

void SafeOutput::Abandon() {
  aside_.reset();
  fd_.Reset();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

int RemoveStaleTemporaries(const std::string& folder, const char* tag) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return 0;
  const std::string prefix = TagPrefix(tag);
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    const std::string path = JoinPath(folder.empty() ? "." : folder, e->d_name);
    // O_NONBLOCK keeps the open from waiting on a pipe that bears the prefix; the type is checked
    // afterwards, on the opened descriptor.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) continue;
    struct stat st;
    // A lock that can be taken belongs to nobody: the run that made the file has ended.
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
        ::unlink(path.c_str()) == 0) {
      ++removed;
    }
  }
  ::closedir(d);
  return removed;
}

bool SyncFolder(const std::string& folder) {
  const UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.IsOpen() && ::fsync(fd.get()) == 0;
}

}  // namespace plova
