/*
 * Hands finished outputs from a writer to worker threads that flush them in parallel but commit
 * them strictly by number. Add numbers each output and queues it; Run takes it, flushes it without
 * the lock, then waits until settled_ reaches that number. One mutex guards the shared state and
 * one condition variable announces every change of it, so each waiter tests its own condition
 * again.
 */
#include "platform/CommitQueue.h"

#include <system_error>
#include <utility>

namespace plova {

CommitQueue::~CommitQueue() {
  Drain();
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void CommitQueue::Add(SafeOutput output) {
  std::unique_lock lock(mutex_);
  while (threads_.size() < threadCount_ && !noThread_) {
    try {
      // A new thread blocks on the mutex until this call waits or unlocks.
      threads_.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
      // If at least one thread runs, the queue goes on with those it has.
      noThread_ = threads_.empty();
      break;
    }
  }
  if (noThread_) {
    const bool abandon = !failedPath_.empty();
    bool ok = false;
    if (abandon) {
      output.Abandon();
    } else {
      ok = output.Commit(false);
    }
    Record(ok, abandon, output);
    ++given_;
    ++settled_;
    return;
  }
  changed_.wait(lock, [&] { return waiting_.size() < depth_; });
  waiting_.push_back({std::move(output), given_++});
  lock.unlock();
  changed_.notify_all();
}

bool CommitQueue::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return settled_ == given_; });
  return failedPath_.empty();
}

bool CommitQueue::Failed() {
  const std::lock_guard lock(mutex_);
  return !failedPath_.empty();
}

void CommitQueue::Record(bool ok, bool abandoned, const SafeOutput& output) {
  if (abandoned) return;
  if (ok) {
    ++committed_;
  } else if (failedPath_.empty()) {
    failedPath_ = output.FinalPath();
  }
}

void CommitQueue::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return quit_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    Waiting w = std::move(waiting_.front());
    waiting_.pop_front();
    const bool failedBefore = !failedPath_.empty();
    lock.unlock();
    changed_.notify_all();  // room for one more
    // The flushes run side by side; the renames wait for their turn.
    const bool flushed = !failedBefore && w.output.Flush();
    lock.lock();
    // If number 2 is flushed before number 1, it waits here until settled_ is 2, that is, until 0
    // and 1 are done.
    changed_.wait(lock, [&] { return settled_ == w.number; });
    // Read again, since an earlier output may have failed during this flush. Working without the
    // lock is still exclusive, as settled_ moves on only below.
    const bool abandon = !failedPath_.empty();
    lock.unlock();
    bool ok = false;
    if (abandon) {
      w.output.Abandon();
    } else if (flushed) {
      ok = w.output.Commit(false);
    }
    lock.lock();
    Record(ok, abandon, w.output);
    ++settled_;
    changed_.notify_all();
  }
}

}  // namespace plova
