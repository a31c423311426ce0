#include "platform/Handover.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/Paths.h"
#include "platform/SingleInstance.h"

namespace plova {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kMagic[4] = {'P', 'L', 'V', '1'};
constexpr size_t kHeaderSize = 8;  // magic and length
// More at once than a second copy ever needs; a flood of silent ones waits for their deadlines.
constexpr size_t kMaxConnections = 8;

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

const sockaddr* AsSockaddr(const sockaddr_un& addr) { return reinterpret_cast<const sockaddr*>(&addr); }

bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t size = sizeof(cred);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && size == sizeof(cred) &&
         cred.uid == geteuid();
}

// The whole message's size as far as its header tells (the header's size while it is
// incomplete); 0 when the header is not ours or announces too long a path.
size_t NeededBytes(const std::string& data) {
  if (data.size() < kHeaderSize) return kHeaderSize;
  if (data.compare(0, sizeof(kMagic), kMagic, sizeof(kMagic)) != 0) return 0;
  uint32_t length = 0;
  for (size_t i = 4; i < kHeaderSize; ++i) length = (length << 8) | static_cast<unsigned char>(data[i]);
  if (length > kMaxHandoverPath) return 0;
  return kHeaderSize + length;
}

bool IsHandoverPath(const std::string& path) {
  return path.size() <= kMaxHandoverPath && path.find('\0') == std::string::npos &&
         (path.empty() || path.front() == '/');
}

// Waits until fd is ready for events or the deadline passed; true when ready (or hung up, which
// the next call on it then tells).
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

}  // namespace

struct HandoverServer::Connection {
  UniqueFd fd;
  Clock::time_point deadline;
  std::string data;
};

namespace {

enum class Progress { Pending, Complete, Dropped };

// Reads what has arrived without blocking. A message is complete when exactly the announced bytes
// came; one more than that is a malformed message.
Progress ReadSome(std::string& data, int fd) {
  char buffer[4096];
  for (;;) {
    const size_t needed = NeededBytes(data);
    if (needed == 0 || data.size() > needed) return Progress::Dropped;
    const bool whole = data.size() == needed;
    const ssize_t got = read(fd, buffer, std::min(needed - data.size() + 1, sizeof(buffer)));
    if (got > 0) {
      data.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got == 0) return whole ? Progress::Complete : Progress::Dropped;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return whole ? Progress::Complete : Progress::Pending;
    return Progress::Dropped;
  }
}

}  // namespace

std::string HandoverSocketPath(const std::string& folder, const std::string& name) {
  return JoinPath(folder, name + ".socket");
}

HandoverServer::HandoverServer(UniqueFd fd, std::string path, std::chrono::milliseconds deadline)
    : listenFd_(std::move(fd)), path_(std::move(path)), deadline_(deadline) {}

HandoverServer::~HandoverServer() {
  listenFd_.Reset();
  struct stat st;
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) unlink(path_.c_str());
}

std::unique_ptr<HandoverServer> HandoverServer::Listen(const std::string& folder, const std::string& name,
                                                       std::chrono::milliseconds deadline) {
  if (LockInstanceFile(folder, name) != InstanceLock::Acquired) return nullptr;
  const std::string path = HandoverSocketPath(folder, name);
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return nullptr;
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.IsOpen()) return nullptr;

  // Whatever is there was left by a copy that ended without cleaning up: we hold the lock.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || unlink(path.c_str()) != 0)) return nullptr;
  // bind gives the socket file the socket's mode less the umask, so it is never open to others;
  // the chmod afterwards undoes a umask that took the owner's rights too.
  if (fchmod(fd.get(), 0600) != 0) return nullptr;
  if (bind(fd.get(), AsSockaddr(addr), sizeof(addr)) != 0) return nullptr;
  if (chmod(path.c_str(), 0600) != 0 || lstat(path.c_str(), &st) != 0 || listen(fd.get(), 16) != 0) {
    unlink(path.c_str());
    return nullptr;
  }
  std::unique_ptr<HandoverServer> server(new HandoverServer(std::move(fd), path, deadline));
  server->device_ = st.st_dev;
  server->inode_ = st.st_ino;
  return server;
}

std::vector<int> HandoverServer::ConnectionFds() const {
  std::vector<int> fds;
  for (const auto& c : connections_) fds.push_back(c->fd.get());
  return fds;
}

std::optional<std::chrono::milliseconds> HandoverServer::TimeToNextDeadline() const {
  if (connections_.empty()) return std::nullopt;
  Clock::time_point earliest = Clock::time_point::max();
  for (const auto& c : connections_) earliest = std::min(earliest, c->deadline);
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::ceil<std::chrono::milliseconds>(earliest - Clock::now()));
}

void HandoverServer::AcceptWaiting() {
  for (;;) {
    UniqueFd fd(accept4(listenFd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.IsOpen()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (!PeerIsUs(fd.get()) || connections_.size() >= kMaxConnections) continue;  // closed unanswered
    connections_.push_back(
        std::make_unique<Connection>(Connection{std::move(fd), Clock::now() + deadline_, {}}));
  }
}

std::vector<std::string> HandoverServer::Pump() {
  AcceptWaiting();
  const auto now = Clock::now();
  std::vector<std::string> delivered;
  for (auto it = connections_.begin(); it != connections_.end();) {
    Connection& c = **it;
    const Progress progress = ReadSome(c.data, c.fd.get());
    if (progress == Progress::Pending && now < c.deadline) {
      ++it;
      continue;
    }
    if (progress == Progress::Complete) {
      std::string path = c.data.substr(kHeaderSize);
      if (IsHandoverPath(path)) {
        // A client that is gone by now still meant it: the path counts even when this fails.
        (void)send(c.fd.get(), &kHandoverAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        delivered.push_back(std::move(path));
      }
    }
    it = connections_.erase(it);
  }
  return delivered;
}

bool HandOver(const std::string& folder, const std::string& name, const std::string& path,
              std::chrono::milliseconds timeout) {
  if (folder.empty() || !IsSafeComponent(name) || !IsHandoverPath(path)) return false;
  sockaddr_un addr;
  if (!FillAddress(HandoverSocketPath(folder, name), addr)) return false;
  const auto deadline = Clock::now() + timeout;

  UniqueFd fd;
  for (;;) {
    fd.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.IsOpen()) return false;
    if (connect(fd.get(), AsSockaddr(addr), sizeof(addr)) == 0) break;
    const int error = errno;
    if (error != ENOENT && error != ECONNREFUSED && error != EAGAIN && error != EINTR) return false;
    if (Clock::now() >= deadline) return false;
    poll(nullptr, 0, 20);
  }
  // The folder is private, so the listener can only be ours; asked all the same.
  if (!PeerIsUs(fd.get())) return false;

  std::string message(kMagic, sizeof(kMagic));
  const auto length = static_cast<uint32_t>(path.size());
  for (int shift = 24; shift >= 0; shift -= 8) message += static_cast<char>((length >> shift) & 0xFF);
  message += path;
  size_t sent = 0;
  while (sent < message.size()) {
    const ssize_t n = send(fd.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd.get(), POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  for (;;) {
    unsigned char ack = 0;
    const ssize_t n = recv(fd.get(), &ack, 1, 0);
    if (n == 1) return ack == kHandoverAck;
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!WaitFor(fd.get(), POLLIN, deadline)) return false;
  }
}

std::string AbsoluteHandoverPath(const std::string& path) {
  if (path.empty()) return std::string();
  std::string full = path;
  if (full.front() != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return std::string();
    full = std::string(cwd) + "/" + path;
    std::free(cwd);
  }
  std::string clean;
  for (size_t start = 0; start < full.size();) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string_view step(full.data() + start, end - start);
    if (!step.empty() && step != ".") {
      clean += '/';
      clean += step;
    }
    start = end + 1;
  }
  return clean.empty() ? std::string("/") : clean;
}

}  // namespace plova
