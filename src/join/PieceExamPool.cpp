#include "join/PieceExamPool.h"

#include <algorithm>

#include "platform/OrderedJobs.h"

namespace plova {

int DefaultCheckWorkers() { return std::min(UsableCores(), 8); }

PieceExamPool::PieceExamPool(int workers, int64_t embeddedExtra)
    : embeddedExtra_(embeddedExtra), capacity_(2 * static_cast<size_t>(std::max(workers, 1))) {
  for (int i = 0; i < std::max(workers, 1); ++i) workers_.emplace_back([this] { Work(); });
}

PieceExamPool::~PieceExamPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  jobReady_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

// A thread is woken only when it waits for what has just come (a wake-up that finds nothing to do
// costs more than a small piece's exam), and after the lock is let go, so that it does not wake
// only to wait for the lock.
void PieceExamPool::Submit(const std::string& path, const PieceRecord& record, bool isLast,
                           const Sha256Digest* expectedDigest) {
  bool wake;
  {
    const std::lock_guard lock(mutex_);
    Job& job = jobs_.emplace_back();
    job.path = path;
    job.record = record;
    job.isLast = isLast;
    if (expectedDigest != nullptr) job.expectedDigest = *expectedDigest;
    wake = idleWorkers_ > 0;
  }
  if (wake) jobReady_.notify_one();
}

PieceExam PieceExamPool::TakeNext() {
  std::unique_lock lock(mutex_);
  takerWaiting_ = true;
  examDone_.wait(lock, [this] { return jobs_.front().done; });
  takerWaiting_ = false;
  PieceExam exam = jobs_.front().exam;
  jobs_.pop_front();
  --started_;
  return exam;
}

void PieceExamPool::Work() {
  std::vector<uint8_t> buffer;
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idleWorkers_;
    jobReady_.wait(lock, [this] { return stopping_ || started_ < jobs_.size(); });
    --idleWorkers_;
    if (stopping_) return;
    // Deque elements stay where they are while others are added or the front is taken.
    Job& job = jobs_[started_++];
    lock.unlock();
    // A stopped job's pieces are left at the next block: nobody takes their marks.
    const PieceDataSink untilStopped = [this](uint8_t*, size_t) {
      return !stopping_.load(std::memory_order_relaxed);
    };
    PieceExam exam = ExaminePiece(job.path, job.record, job.isLast, embeddedExtra_, buffer, untilStopped, {}, {},
                                  false, {}, job.expectedDigest ? &*job.expectedDigest : nullptr);
    exam.passed = 0;  // nothing was passed on: the sink only listens for the stop
    lock.lock();
    job.exam = exam;
    job.done = true;
    const bool wake = takerWaiting_ && &job == &jobs_.front();
    lock.unlock();
    if (wake) examDone_.notify_one();
    lock.lock();
  }
}

}  // namespace plova
