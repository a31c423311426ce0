#pragma once
// The window's end of the hand-over socket (platform/Handover.h): a second copy's file is taken
// up as a command-line file at start, and the window comes to the front.
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;

namespace plova {

class HandoverServer;
class TformMain;

class FileHandover : public QObject {
  Q_OBJECT
 public:
  // Serves `server` (nothing when null) for `form`, whose child it becomes.
  FileHandover(std::unique_ptr<HandoverServer> server, TformMain& form);
  ~FileHandover() override;

  // Files handed over while the window was busy, in their order, still to be taken.
  size_t WaitingCount() const { return waiting_.size(); }

 private:
  void Serve();
  void Watch();
  void Arrived(const std::string& path);
  void TakeWaiting();
  void BringToFront();

  std::unique_ptr<HandoverServer> server_;
  TformMain& form_;
  QSocketNotifier* listening_ = nullptr;
  std::map<int, QSocketNotifier*> reading_;  // by descriptor
  QTimer deadline_;                          // drops a connection that stays silent
  QTimer idleCheck_;                         // retries the waiting files until the window is idle
  std::deque<QString> waiting_;
  bool taking_ = false;
};

}  // namespace plova
