#pragma once
// Jobs run on a few threads of their own while the caller takes them back one by one in the order
// it gave them: the caller keeps every step that must happen in order (records, lines, renames,
// host calls) and the jobs do the heavy work side by side. The caller decides how many jobs are
// out at once; a job is told to stop through the flag it is given.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace plova {

// The cores this process may run on (taskset, a container's cpuset), not all the machine has.
int UsableCores();

class OrderedJobs {
 public:
  using Job = std::function<void(const std::atomic<bool>& stop)>;

  // Up to `threads` jobs run at once. Without a thread (none could be started) a job runs on the
  // caller's thread when it is given.
  explicit OrderedJobs(int threads);
  // Stops: the jobs under way are told to stop and waited for; those not yet begun never run.
  ~OrderedJobs();
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Gives job number Given() (counting from 0). A job must not throw.
  void Give(Job job);
  size_t Given() const { return given_; }
  // Waits until job n has returned; whenever a job calls Poke meanwhile, `poked` is called on the
  // caller's thread (may be empty).
  void WaitFor(size_t n, const std::function<void()>& poked = {});
  // From a job: wakes the caller waiting in WaitFor, e.g. to show the progress made.
  void Poke();
  // Tells every job under way to stop and waits until none runs; no job given so far begins.
  void Stop();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable changed_;  // a job returned, or poked
  std::deque<std::pair<size_t, Job>> queue_;
  std::vector<bool> done_;
  size_t given_ = 0;
  size_t running_ = 0;
  size_t pokes_ = 0;
  bool quit_ = false;
  std::atomic<bool> stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace plova
