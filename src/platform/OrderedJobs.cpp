/*
 * Runs jobs on worker threads and lets the caller wait for each by number. Give queues a job, Run
 * takes the oldest and sets its done_ mark once it returns, and WaitFor sleeps until that mark or
 * a poke. The mutex guards the queue, marks and counters, but given_ changes outside it, so Give
 * must be called from one thread at a time.
 */
#include "platform/OrderedJobs.h"

#include <sched.h>

#include <system_error>
#include <utility>

namespace plova {

int UsableCores() {
  cpu_set_t allowed;
  const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                        ? CPU_COUNT(&allowed)
                        : static_cast<int>(std::thread::hardware_concurrency());
  return cores < 1 ? 1 : cores;
}

OrderedJobs::OrderedJobs(int threads) {
  for (int i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

OrderedJobs::~OrderedJobs() {
  Stop();
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
  }
  jobReady_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void OrderedJobs::Give(Job job) {
  const size_t n = given_++;
  if (threads_.empty()) {
    job(stop_);
    const std::lock_guard lock(mutex_);
    done_.push_back(true);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    done_.push_back(false);
    queue_.emplace_back(n, std::move(job));
  }
  jobReady_.notify_one();
}

void OrderedJobs::WaitFor(size_t n, const std::function<void()>& poked) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (n < done_.size() && done_[n]) return;
    const size_t seen = pokes_;
    changed_.wait(lock, [&] { return pokes_ != seen || (n < done_.size() && done_[n]); });
    if (poked && pokes_ != seen) {
      // The lock is released so that jobs can finish or poke while poked runs.
      lock.unlock();
      poked();
      lock.lock();
    }
  }
}

void OrderedJobs::Poke() {
  {
    const std::lock_guard lock(mutex_);
    ++pokes_;
  }
  changed_.notify_all();
}

void OrderedJobs::Stop() {
  std::unique_lock lock(mutex_);
  stop_ = true;
  // A dropped job never gets its done_ mark, so WaitFor must not be called for it afterwards.
  queue_.clear();
  changed_.wait(lock, [&] { return running_ == 0; });
}

void OrderedJobs::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    jobReady_.wait(lock, [&] { return quit_ || !queue_.empty(); });
    // The queue is tested rather than quit_, so a worker leaves only when nothing is queued.
    if (queue_.empty()) return;
    auto [n, job] = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    job(stop_);
    job = nullptr;  // what the job holds goes before the caller hears it is done
    lock.lock();
    --running_;
    done_[n] = true;
    changed_.notify_all();
  }
}

}  // namespace plova
