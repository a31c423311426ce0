#include "app/FileHandover.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <set>

#include "app/MainWindow.h"
#include "platform/Handover.h"

namespace plova {

namespace {

// More than anyone starts during one job; later ones are dropped rather than piled up.
constexpr size_t kMaxWaiting = 16;
constexpr int kIdleCheckMs = 200;

}  // namespace

FileHandover::FileHandover(std::unique_ptr<HandoverServer> server, TformMain& form)
    : QObject(&form), server_(std::move(server)), form_(form) {
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, &FileHandover::Serve);
  idleCheck_.setInterval(kIdleCheckMs);
  connect(&idleCheck_, &QTimer::timeout, this, &FileHandover::TakeWaiting);
  if (!server_) return;
  listening_ = new QSocketNotifier(server_->ListenFd(), QSocketNotifier::Read, this);
  connect(listening_, &QSocketNotifier::activated, this, &FileHandover::Serve);
}

FileHandover::~FileHandover() {
  // The notifiers go before the server closes their descriptors.
  for (auto& [fd, notifier] : reading_) delete notifier;
  delete listening_;
}

void FileHandover::Serve() {
  if (!server_) return;
  const std::vector<std::string> paths = server_->Pump();
  Watch();
  for (const std::string& path : paths) Arrived(path);
}

// One notifier per connection still being read. A notifier whose connection was closed is turned
// off at once (its descriptor number may come back for a new connection) and deleted later, since
// it may be the one whose signal is being handled.
void FileHandover::Watch() {
  const std::vector<int> fds = server_->ConnectionFds();
  const std::set<int> open(fds.begin(), fds.end());
  for (auto it = reading_.begin(); it != reading_.end();) {
    if (open.count(it->first) != 0) {
      ++it;
      continue;
    }
    it->second->setEnabled(false);
    it->second->deleteLater();
    it = reading_.erase(it);
  }
  for (int fd : open) {
    if (reading_.count(fd) != 0) continue;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &FileHandover::Serve);
    reading_[fd] = notifier;
  }
  if (const auto left = server_->TimeToNextDeadline()) {
    deadline_.start(static_cast<int>(left->count()) + 1);
  } else {
    deadline_.stop();
  }
}

void FileHandover::Arrived(const std::string& path) {
  BringToFront();
  if (path.empty()) return;
  // Decoded as QApplication::arguments() decodes the command line, so that the same file comes
  // out the same either way.
  if (waiting_.size() < kMaxWaiting) waiting_.push_back(QFile::decodeName(QByteArray::fromStdString(path)));
  TakeWaiting();
}

// A file is taken only while the window is idle and no box is open: during a job the inputs are
// locked and the job reads them, and TakeCommandLineFile changes the boxes and the tab.
void FileHandover::TakeWaiting() {
  if (taking_) return;  // a box opened while a file was taken; the loop below goes on afterwards
  taking_ = true;
  const auto done = qScopeGuard([this] { taking_ = false; });
  while (!waiting_.empty() && form_.IsIdle() && QApplication::activeModalWidget() == nullptr) {
    const QString path = waiting_.front();
    waiting_.pop_front();
    form_.TakeCommandLineFile(path);
  }
  if (waiting_.empty()) {
    idleCheck_.stop();
  } else if (!idleCheck_.isActive()) {
    idleCheck_.start();
  }
}

void FileHandover::BringToFront() {
  if (form_.isMinimized()) form_.setWindowState(form_.windowState().setFlag(Qt::WindowMinimized, false));
  form_.raise();
  form_.activateWindow();
}

}  // namespace plova
