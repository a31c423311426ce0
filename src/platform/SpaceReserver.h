#pragma once
// Reserves the room of a file about to be written, on a thread of its own, while the file before
// it is still being written: the file system then finds the room for one file during the writing
// of the other (on tmpfs finding the pages is half of what a write costs). The file's length is
// not changed, so a file cut short still shows as short; where the file system cannot reserve,
// the file is written as it would be anyway.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace plova {

class SpaceReserver {
 public:
  SpaceReserver() = default;
  SpaceReserver(const SpaceReserver&) = delete;
  SpaceReserver& operator=(const SpaceReserver&) = delete;
  // Waits for the reservation under way, then ends the thread.
  ~SpaceReserver();

  // Starts reserving the first length bytes of fd, after the reservation under way is over. fd
  // must stay open until Wait has returned. Without a thread (none could be started) it does
  // nothing.
  void Reserve(int fd, int64_t length);

  // Returns once no reservation is under way: only then may its file be closed.
  void Wait();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  int fd_ = -1;  // the file being reserved, -1 when none
  int64_t length_ = 0;
  bool quit_ = false;
  bool failed_ = false;  // no thread could be started
  std::thread thread_;
};

}  // namespace plova
