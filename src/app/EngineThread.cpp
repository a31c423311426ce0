#include "app/EngineThread.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <exception>
#include <future>
#include <thread>

#include "platform/FailureCause.h"

namespace plova {

EngineHost::EngineHost(JobHost& gui, QObject* context, const std::atomic<bool>& stop)
    : gui_(gui), context_(context), stop_(stop) {
  TakeFailureCause();  // a cause noted before this job is none of its business
}

EngineHost::~EngineHost() = default;

void EngineHost::ScheduleFlush() {
  if (flushPosted_) return;
  flushPosted_ = true;
  QMetaObject::invokeMethod(
      context_, [this] { Flush(); }, Qt::QueuedConnection);
}

void EngineHost::Post(std::function<void()> fn) {
  const std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(std::move(fn));
  ScheduleFlush();
}

void EngineHost::OnWindowThread(const std::function<void()>& fn) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  Post([&fn, &done] {
    try {
      fn();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  finished.get();  // an exception of fn goes on in the engine, as if fn had run there
}

void EngineHost::Flush() {
  for (;;) {
    std::function<void()> task;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (pending_.empty()) {
        flushPosted_ = false;
        return;
      }
      task = std::move(pending_.front());
      pending_.pop_front();
    }
    task();
  }
}

void EngineHost::ReportResult(const std::string& text, const std::string& caption, IconKind icon) {
  OnWindowThread([&] { gui_.ReportResult(text, caption, icon); });
}

// Progress changes far more often than a window can show: the newest value replaces one that
// still waits, and one task in the queue shows whatever is newest when it runs.
void EngineHost::ShowProgress(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  progressText_ = text;
  QueueProgress();
}

void EngineHost::ShowProgressAmount(int64_t done, int64_t total, ProgressUnit unit) {
  const std::lock_guard<std::mutex> lock(mutex_);
  progressAmount_ = Amount{done, total, unit};
  QueueProgress();
}

void EngineHost::QueueProgress() {
  if (progressQueued_) return;
  progressQueued_ = true;
  pending_.push_back([this] {
    std::optional<std::string> text;
    std::optional<Amount> amount;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      text.swap(progressText_);
      amount.swap(progressAmount_);
      progressQueued_ = false;
    }
    if (text) gui_.ShowProgress(*text);
    if (amount) gui_.ShowProgressAmount(amount->done, amount->total, amount->unit);
  });
  ScheduleFlush();
}

bool EngineHost::AskYesNo(Question question, const std::string& text, const std::string& caption) {
  bool answer = false;
  OnWindowThread([&] { answer = gui_.AskYesNo(question, text, caption); });
  return answer;
}

bool EngineHost::AskPassword(const std::string& caption, const std::string& prompt, std::string& text) {
  bool answer = false;
  OnWindowThread([&] { answer = gui_.AskPassword(caption, prompt, text); });
  return answer;
}

bool EngineHost::StopRequested() { return stop_.load(std::memory_order_relaxed); }

// The tasks may run after this sink is gone (the engine has ended): they hold the memo only.
void PostedReportSink::Clear() {
  host_.Post([&memo = memo_] { memo.Clear(); });
}

void PostedReportSink::Append(const std::string& line) {
  host_.Post([&memo = memo_, line] { memo.Append(line); });
}

void PostedReportSink::Insert(size_t position, const std::string& line) {
  host_.Post([&memo = memo_, position, line] { memo.Insert(position, line); });
}

void RunOnEngineThread(JobHost& gui, QObject* context, const std::atomic<bool>& stop,
                       const std::function<void(EngineHost& host)>& work) {
  EngineHost host(gui, context, stop);
  QEventLoop loop;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work(host);
    } catch (...) {
      failure = std::current_exception();
    }
    // Queued behind everything the engine posted, so the loop ends after all of it has run.
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  host.Flush();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace plova
