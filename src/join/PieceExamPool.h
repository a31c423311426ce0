#pragma once
// The check's read-ahead: pieces examined by a few worker threads while the job takes their
// results one by one in piece order. Workers only open and read; every mark, line, count, delete
// and host call stays with the job's own thread, so a check reports as it would piece by piece.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "format/Kpx.h"
#include "join/PieceFiles.h"

namespace plova {

// The worker threads a check uses when the request leaves it open: one per core, at most 8 (the
// pieces come from one disk; more threads only add memory), and none on a single core.
int DefaultCheckWorkers();

class PieceExamPool {
 public:
  // workers threads (at least 1), each with its own block buffer; at most Capacity() pieces
  // wait or are read at once. Small pieces are taken up a run at a time, so that the threads are
  // not woken for every one of them.
  // With digestDecides a piece given a digest is tested by ExamineByDigest.
  PieceExamPool(int workers, int64_t embeddedExtra, bool digestDecides = false);
  // Stops the pieces still being read and waits for every worker: none outlives the pool.
  ~PieceExamPool();
  PieceExamPool(const PieceExamPool&) = delete;
  PieceExamPool& operator=(const PieceExamPool&) = delete;

  size_t Capacity() const { return capacity_; }
  // Hands on the next piece, as ExaminePiece(path, record, isLast, embeddedExtra) would test it,
  // against expectedDigest when given (see digestDecides).
  void Submit(const std::string& path, const PieceRecord& record, bool isLast,
              const Sha256Digest* expectedDigest = nullptr);
  // The exam of the oldest piece submitted and not yet taken; waits until it is done.
  PieceExam TakeNext();

 private:
  struct Job {
    std::string path;
    PieceRecord record;
    bool isLast = false;
    std::optional<Sha256Digest> expectedDigest;
    bool done = false;
    PieceExam exam;
  };
  void Work();
  // With mutex_ held: whether the pieces submitted and not yet taken up make a run worth a
  // worker's wake-up.
  bool RunWaiting() const;

  const int64_t embeddedExtra_;
  const bool digestDecides_;
  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable examDone_;
  std::deque<Job> jobs_;                // in piece order: the oldest is the next one taken
  size_t started_ = 0;                  // the jobs at the front that a worker has taken up
  int64_t waitingBytes_ = 0;            // the data of the jobs not yet taken up
  size_t idleWorkers_ = 0;              // workers waiting for a job
  bool takerWaiting_ = false;           // the job's thread waits for the oldest exam
  std::atomic<bool> stopping_ = false;  // set under mutex_, read by the workers between blocks
  std::vector<std::thread> workers_;
};

}  // namespace plova
