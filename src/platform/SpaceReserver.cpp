/*
 * Runs fallocate on one helper thread, one file at a time. fd_ is the hand-over: Reserve sets it,
 * Run puts it back to -1 when the call is over, and whoever needs the reservation finished waits
 * for that.
 */
#include "platform/SpaceReserver.h"

#include <fcntl.h>

#include <system_error>

namespace plova {

SpaceReserver::~SpaceReserver() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return fd_ < 0; });
    quit_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SpaceReserver::Reserve(int fd, int64_t length) {
  if (fd < 0 || length <= 0) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return fd_ < 0; });
    // fd_ stays -1 here, so Wait returns at once.
    if (failed_) return;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        failed_ = true;
        return;
      }
    }
    fd_ = fd;
    length_ = length;
  }
  changed_.notify_all();
}

void SpaceReserver::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return fd_ < 0; });
}

void SpaceReserver::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return quit_ || fd_ >= 0; });
    // Woken without a file means quit.
    if (fd_ < 0) return;
    const int fd = fd_;
    const off_t length = static_cast<off_t>(length_);
    // fd_ stays set while the lock is released, which keeps Wait and the next Reserve waiting
    // until fallocate has returned.
    lock.unlock();
    // Advisory: a file system without reservations, or without the room, is met by the writes.
    (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length);
    lock.lock();
    fd_ = -1;
    changed_.notify_all();
  }
}

}  // namespace plova
