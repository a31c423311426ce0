#include "join/PieceExamPool.h"

#include <algorithm>

#include "platform/OrderedJobs.h"

namespace plova {

namespace {

// A worker takes up to this many pieces, or this much of their data, at once: the exam of a small
// piece costs less than the wake-ups of the threads handing it on.
constexpr size_t RunPieces = 32;
constexpr int64_t RunBytes = int64_t{1} << 20;

}  // namespace

int DefaultCheckWorkers() { return std::min(UsableCores(), 8); }

// Two runs for every worker: one under way and one waiting.
PieceExamPool::PieceExamPool(int workers, int64_t embeddedExtra, bool digestDecides)
    : embeddedExtra_(embeddedExtra),
      digestDecides_(digestDecides),
      capacity_(2 * RunPieces * static_cast<size_t>(std::max(workers, 1))) {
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

bool PieceExamPool::RunWaiting() const {
  return jobs_.size() - started_ >= RunPieces || waitingBytes_ >= RunBytes;
}

// A thread is woken only when it waits and a run has come together (a wake-up for a piece or two
// costs more than their exams), and after the lock is let go, so that it does not wake only to
// wait for the lock. A shorter run is taken up when its first piece is wanted (TakeNext).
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
    waitingBytes_ += std::max<int64_t>(record.dataSize, 0);
    wake = idleWorkers_ > 0 && RunWaiting();
  }
  if (wake) jobReady_.notify_one();
}

PieceExam PieceExamPool::TakeNext() {
  std::unique_lock lock(mutex_);
  // Nobody has taken up the oldest piece: the short run it starts is wanted now.
  if (started_ == 0 && idleWorkers_ > 0) jobReady_.notify_one();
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
    Job* run[RunPieces];
    size_t taken = 0;
    int64_t bytes = 0;
    do {
      Job& job = jobs_[started_++];
      run[taken++] = &job;
      bytes += std::max<int64_t>(job.record.dataSize, 0);
    } while (taken < RunPieces && bytes < RunBytes && started_ < jobs_.size());
    waitingBytes_ -= bytes;
    lock.unlock();
    // A stopped job's pieces are left at the next block: nobody takes their marks.
    const PieceDataSink untilStopped = [this](uint8_t*, size_t) {
      return !stopping_.load(std::memory_order_relaxed);
    };
    for (size_t i = 0; i < taken && !stopping_.load(std::memory_order_relaxed); ++i) {
      Job& job = *run[i];
      if (digestDecides_ && job.expectedDigest) {
        job.exam = ExamineByDigest(job.path, job.record, job.isLast, embeddedExtra_, buffer, *job.expectedDigest,
                                   &stopping_);
        continue;
      }
      job.exam = ExaminePiece(job.path, job.record, job.isLast, embeddedExtra_, buffer, untilStopped, {}, {}, false,
                              {}, job.expectedDigest ? &*job.expectedDigest : nullptr);
      job.exam.passed = 0;  // nothing was passed on: the sink only listens for the stop
    }
    lock.lock();
    for (size_t i = 0; i < taken; ++i) run[i]->done = true;
    const bool wake = takerWaiting_ && jobs_.front().done;
    lock.unlock();
    if (wake) examDone_.notify_one();
    lock.lock();
  }
}

}  // namespace plova
