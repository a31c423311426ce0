#pragma once
// Puts outputs in place in the order they are given, on threads of their own, so that the flush
// of one to the disk overlaps with the writing of the next instead of holding it up, and several
// flushes share the disk's time. The renames keep the order: after the first commit that fails,
// the outputs given after it are abandoned, as a writer committing each in its turn would have
// stopped there, so what is in place is always a run of outputs from the first on.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/SafeFile.h"

namespace plova {

class CommitQueue {
 public:
  // At most depth outputs wait for a thread (each holds an open file); up to `threads` are
  // flushed at once. A stop waits for them all, so both stay small.
  explicit CommitQueue(size_t depth = 2, size_t threads = 4)
      : depth_(depth < 1 ? 1 : depth), threadCount_(threads < 1 ? 1 : threads) {}
  CommitQueue(const CommitQueue&) = delete;
  CommitQueue& operator=(const CommitQueue&) = delete;
  // Commits what is queued (see Drain), then ends the threads.
  ~CommitQueue();

  // Queues output for Commit(false) (the folders are the caller's to flush); waits while depth
  // outputs wait. Without a thread (none could be started) it commits at once.
  void Add(SafeOutput output);

  // Waits until every output given is committed or abandoned. True when every commit so far
  // succeeded.
  bool Drain();

  // Whether a commit has failed so far, without waiting: a writer stops giving outputs that
  // would only be abandoned.
  bool Failed();

  // After Drain: the outputs put in place so far, and the final path of the first that failed
  // (empty when none did).
  size_t Committed() const { return committed_; }
  const std::string& FirstFailure() const { return failedPath_; }

 private:
  struct Waiting {
    SafeOutput output;
    size_t number = 0;  // in the order given
  };
  void Run();
  // Under the lock: how the output's turn ended.
  void Record(bool ok, bool abandoned, const SafeOutput& output);

  const size_t depth_;
  const size_t threadCount_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Waiting> waiting_;
  size_t given_ = 0;    // outputs given so far
  size_t settled_ = 0;  // ... whose turn has ended: the next to take its name is this one
  bool quit_ = false;
  bool noThread_ = false;
  size_t committed_ = 0;
  std::string failedPath_;
  std::vector<std::thread> threads_;
};

}  // namespace plova
