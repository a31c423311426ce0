#pragma once
// The end of a helper thread that waits on a condition for more work or for quit: quit is set
// under mutex, the waiter woken and the thread waited for when the owner's scope ends, however it
// ends (an exception from a callback too), so that it never outlives what it works on.
#include <condition_variable>
#include <mutex>
#include <thread>

namespace plova {

class StopAndJoin {
 public:
  StopAndJoin(std::mutex& mutex, std::condition_variable& changed, bool& quit, std::thread& thread)
      : mutex_(mutex), changed_(changed), quit_(quit), thread_(thread) {}
  StopAndJoin(const StopAndJoin&) = delete;
  StopAndJoin& operator=(const StopAndJoin&) = delete;
  ~StopAndJoin() {
    {
      const std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex& mutex_;
  std::condition_variable& changed_;
  bool& quit_;
  std::thread& thread_;
};

}  // namespace plova
