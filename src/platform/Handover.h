#pragma once
// A second copy ends at once (see SingleInstance.h), but first hands the file it was started with
// to the running copy over a local socket beside the lock file: folder/name + ".socket".
//
// The client sends "PLV1", the path's length as 4 bytes big-endian (at most kMaxHandoverPath),
// then the path (absolute, no NUL; empty asks only for the window to come to the front). The
// server answers one byte, kHandoverAck, once the message is whole and well-formed, and closes;
// anything else (another user, a bad header, an oversized or malformed message, a client slower
// than the deadline) is closed unanswered and never reaches the window.
#include <sys/types.h>

#include <chrono>
#include <climits>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"

namespace plova {

constexpr size_t kMaxHandoverPath = PATH_MAX;
constexpr unsigned char kHandoverAck = 0x06;

// How long a connection may take to deliver its message before it is dropped.
constexpr std::chrono::milliseconds kHandoverDeadline{2000};
// How long a second copy waits for the acknowledgement.
constexpr std::chrono::milliseconds kHandoverTimeout{5000};

// folder/name + ".socket".
std::string HandoverSocketPath(const std::string& folder, const std::string& name);

// The running copy's side. It never blocks: the event loop watches ListenFd() and
// ConnectionFds() for input and calls Pump() when one is readable or TimeToNextDeadline() passed.
class HandoverServer {
 public:
  // Listens for the copy that holds the lock folder/name (taken here when it is free): only the
  // lock holder may remove a socket file left by a crashed copy, so it does so before binding.
  // The socket file is made with mode 0600. Null when the lock is another's or the socket cannot
  // be set up (the path does not fit a socket address, the folder is gone, ...).
  static std::unique_ptr<HandoverServer> Listen(const std::string& folder, const std::string& name,
                                                std::chrono::milliseconds deadline = kHandoverDeadline);
  // Closes every connection and removes the socket file while it is still the one bound here.
  ~HandoverServer();
  HandoverServer(const HandoverServer&) = delete;
  HandoverServer& operator=(const HandoverServer&) = delete;

  const std::string& path() const { return path_; }
  int ListenFd() const { return listenFd_.get(); }
  // The connections still being read, for the event loop to watch.
  std::vector<int> ConnectionFds() const;
  // Until the earliest deadline of an open connection; nothing when none is open.
  std::optional<std::chrono::milliseconds> TimeToNextDeadline() const;

  // Accepts what waits, reads what has arrived, and returns the path of every message completed
  // (each acknowledged already), in the order they completed. Drops the rest as described above.
  std::vector<std::string> Pump();

 private:
  struct Connection;
  HandoverServer(UniqueFd fd, std::string path, std::chrono::milliseconds deadline);
  void AcceptWaiting();

  UniqueFd listenFd_;
  std::string path_;
  std::chrono::milliseconds deadline_;
  dev_t device_ = 0;  // the socket file bound here, so that a later one is never removed
  ino_t inode_ = 0;
  std::vector<std::unique_ptr<Connection>> connections_;
};

// The second copy's side: hands path to the copy listening for folder/name and waits up to
// timeout, in all, for its acknowledgement (the lock holder may not be listening yet at its own
// start, so a missing or refusing socket is tried again until then). True when acknowledged.
bool HandOver(const std::string& folder, const std::string& name, const std::string& path,
              std::chrono::milliseconds timeout = kHandoverTimeout);

// path made absolute against the current folder, with empty and "." steps left out (".." is kept:
// it means something else when a step is a link). Empty when the current folder is unknown.
std::string AbsoluteHandoverPath(const std::string& path);

}  // namespace plova
