#include "platform/SlotPipeline.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace plova {

namespace {

// More slots in flight only keep more memory out of the CPU's caches.
constexpr size_t MaxSlots = 16;
constexpr size_t PageBytes = 4096;

// The hand-over between the three stages. A slot is free again for the filler once the last
// stage that takes it is done with it. A stage that has to wait says from which count on it
// wants to go on, and is woken only then: being woken for every slot, only to wait again, would
// cost more than the copies. A full ring is taken up again once half of it is free, an empty
// one once a quarter of it is there (or the stream's last slot).
class Pipeline {
 public:
  Pipeline(StreamSlot* slots, size_t count, const SlotStages& stages)
      : slots_(slots),
        count_(count),
        batch_(std::max<size_t>(1, count / 4)),
        stages_(stages),
        finishing_(static_cast<bool>(stages.finish)) {}
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  // However the caller's stage ends, the threads are stopped and waited for before the slots go.
  ~Pipeline() { End(); }

  bool Start() {
    try {
      filler_ = std::thread([this] { Fill(); });
      if (finishing_) finisher_ = std::thread([this] { Finish(); });
    } catch (const std::system_error&) {
      End();
      return false;
    }
    {
      std::lock_guard lock(mutex_);
      go_ = true;
    }
    filler_wait_.cv.notify_one();
    return true;
  }

  void Work() {
    for (size_t n = 0;; ++n) {
      {
        std::unique_lock lock(mutex_);
        if (filled_ <= n) Wait(lock, worker_wait_, [&] { return filled_ >= n + batch_ || fillEnded_; });
      }
      StreamSlot& slot = slots_[n % count_];
      if (!stages_.work(slot)) return;  // End stops the others; this slot is not finished
      const bool last = slot.last;      // once handed on, the slot may be filled again
      Waiter& next = finishing_ ? finisher_wait_ : filler_wait_;
      bool wake;
      {
        const std::lock_guard lock(mutex_);
        worked_ = n + 1;
        wake = next.waiting && worked_ >= (finishing_ ? finisherWants_ : fillerWants_);
      }
      if (wake) next.cv.notify_one();
      if (last) return;  // End lets the finisher take the rest
    }
  }

 private:
  // A stage waiting on its own condition; `waiting` tells the others to wake it.
  struct Waiter {
    std::condition_variable cv;
    bool waiting = false;
  };

  template <typename Ready>
  void Wait(std::unique_lock<std::mutex>& lock, Waiter& w, Ready ready) {
    w.waiting = true;
    w.cv.wait(lock, ready);
    w.waiting = false;
  }

  size_t Freed() const { return finishing_ ? finished_ : worked_; }

  void Fill() {
    {
      std::unique_lock lock(mutex_);
      Wait(lock, filler_wait_, [&] { return go_ || stop_; });
    }
    for (size_t n = 0;; ++n) {
      {
        std::unique_lock lock(mutex_);
        if (!stop_ && n - Freed() >= count_) {
          fillerWants_ = n - count_ / 2;
          Wait(lock, filler_wait_, [&] { return stop_ || Freed() >= fillerWants_; });
        }
        if (stop_) return;
      }
      StreamSlot& slot = slots_[n % count_];
      slot.len = 0;
      slot.last = slot.failed = false;
      stages_.fill(slot);
      const bool last = slot.last;  // once handed on, the slot is the worker's
      bool wake;
      {
        const std::lock_guard lock(mutex_);
        filled_ = n + 1;
        fillEnded_ = last;
        wake = worker_wait_.waiting && (filled_ >= worked_ + batch_ || fillEnded_);
      }
      if (wake) worker_wait_.cv.notify_one();
      if (last) return;
    }
  }

  // Finishes every slot worked on, also those worked on before the caller's stage stopped.
  void Finish() {
    for (size_t n = 0;; ++n) {
      {
        std::unique_lock lock(mutex_);
        if (worked_ <= n) {
          finisherWants_ = n + batch_;
          Wait(lock, finisher_wait_, [&] { return worked_ >= finisherWants_ || workEnded_; });
        }
        if (worked_ <= n) return;
      }
      stages_.finish(slots_[n % count_]);
      bool wake;
      {
        const std::lock_guard lock(mutex_);
        finished_ = n + 1;
        wake = filler_wait_.waiting && finished_ >= fillerWants_;
      }
      if (wake) filler_wait_.cv.notify_one();
    }
  }

  void End() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = workEnded_ = true;
    }
    filler_wait_.cv.notify_one();
    finisher_wait_.cv.notify_one();
    if (filler_.joinable()) filler_.join();
    if (finisher_.joinable()) finisher_.join();
  }

  StreamSlot* const slots_;
  const size_t count_;
  const size_t batch_;
  const SlotStages& stages_;
  const bool finishing_;
  std::mutex mutex_;
  Waiter filler_wait_, worker_wait_, finisher_wait_;
  size_t filled_ = 0, worked_ = 0, finished_ = 0;  // slots each stage is done with
  size_t fillerWants_ = 0, finisherWants_ = 0;     // the counts a waiting stage goes on at
  bool go_ = false;                                // both threads run: the filler may begin
  bool fillEnded_ = false;                         // the last slot is filled
  bool stop_ = false;                              // no more slots are filled
  bool workEnded_ = false;                         // no more slots are worked on
  std::thread filler_, finisher_;
};

}  // namespace

bool RunSlotPipeline(uint8_t* memory, size_t memoryBytes, size_t slotBytes, const SlotStages& stages) {
  if (memory == nullptr || slotBytes == 0 || !stages.fill || !stages.work) return false;
  // The kernel copies between the page cache and a slot several times faster when the slot is
  // page-aligned (malloc's large blocks start 16 bytes into a page).
  const size_t skip = (PageBytes - reinterpret_cast<uintptr_t>(memory) % PageBytes) % PageBytes;
  if (memoryBytes < skip) return false;
  uint8_t* const base = memory + skip;
  const size_t slotCount = std::min((memoryBytes - skip) / slotBytes, MaxSlots);
  if (slotCount < 2) return false;
  StreamSlot slots[MaxSlots];
  for (size_t i = 0; i < slotCount; ++i) {
    slots[i].bytes = base + i * slotBytes;
    slots[i].capacity = slotBytes;
  }
  Pipeline pipeline(slots, slotCount, stages);
  if (!pipeline.Start()) return false;
  pipeline.Work();
  return true;
}

}  // namespace plova
