#pragma once
// Runs an engine on a worker thread while the window's event loop goes on, so that the window
// repaints, moves and takes the stop button during any job. What the engine reports, shows or
// asks reaches the window's own host on the window's thread, in the order the engine said it;
// a question or a report blocks the engine until the window has dealt with it.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "job/JobHost.h"
#include "join/JoinTypes.h"

class QObject;

namespace plova {

class EngineHost final : public JobHost {
 public:
  // gui: the window's host, used on the window's thread only; context: an object of that thread
  // through which calls are posted; stop: the window's stop request.
  EngineHost(JobHost& gui, QObject* context, const std::atomic<bool>& stop);
  ~EngineHost() override;

  // JobHost, called by the engine on the worker thread.
  void ReportResult(const std::string& text, const std::string& caption, IconKind icon) override;
  void ShowProgress(const std::string& text) override;
  void ShowProgressAmount(int64_t done, int64_t total, ProgressUnit unit) override;
  bool AskYesNo(Question question, const std::string& text, const std::string& caption) override;
  bool AskPassword(const std::string& caption, const std::string& prompt, std::string& text) override;
  // Reads the window's stop request; the window's events go on by themselves meanwhile.
  bool StopRequested() override;

  // Runs fn on the window's thread, after everything posted before, and waits for it.
  void OnWindowThread(const std::function<void()>& fn);
  // Runs fn on the window's thread, after everything posted before, without waiting.
  void Post(std::function<void()> fn);
  // On the window's thread: runs what is waiting. Called by the posted events and at the end.
  void Flush();

 private:
  void ScheduleFlush();  // with mutex_ held
  void QueueProgress();  // with mutex_ held

  JobHost& gui_;
  QObject* context_;
  const std::atomic<bool>& stop_;
  std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
  bool flushPosted_ = false;
  // The latest progress, applied by one waiting task however often it changes meanwhile.
  std::optional<std::string> progressText_;
  struct Amount {
    int64_t done, total;
    ProgressUnit unit;
  };
  std::optional<Amount> progressAmount_;
  bool progressQueued_ = false;
};

// The report memo as the engine on the worker sees it: every change goes to the window's memo
// through host, in order, without holding the engine up.
class PostedReportSink final : public ReportSink {
 public:
  PostedReportSink(EngineHost& host, ReportSink& memo) : host_(host), memo_(memo) {}
  void Clear() override;
  void Append(const std::string& line) override;
  void Insert(size_t position, const std::string& line) override;

 private:
  EngineHost& host_;
  ReportSink& memo_;
};

// Runs work(host) on a worker thread and returns when it has finished, with everything it
// posted applied; the calling (window) thread keeps processing its events meanwhile. An
// exception of work is thrown again here.
void RunOnEngineThread(JobHost& gui, QObject* context, const std::atomic<bool>& stop,
                       const std::function<void(EngineHost& host)>& work);

}  // namespace plova
