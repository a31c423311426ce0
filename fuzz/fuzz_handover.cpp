// Sends arbitrary bytes to the running copy's hand-over socket, as a second copy (or anyone of
// the same user) could. A path reaches the window, acknowledged, exactly when the bytes are one
// well-formed message: "PLV1", the length as 4 bytes big-endian, and that many bytes of an
// absolute (or empty) path without a zero byte, within the longest path. Everything else is
// closed unanswered.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/Handover.h"

namespace {

using plova::HandoverServer;

HandoverServer& Server() {
  static const std::unique_ptr<HandoverServer> server =
      HandoverServer::Listen(plova::fuzz::FreshFolder("handover"), "PLOVA");
  if (!server) std::abort();
  return *server;
}

// The path a well-formed message carries; false for anything else.
bool WellFormed(const std::string& bytes, std::string& path) {
  if (bytes.size() < 8 || bytes.compare(0, 4, "PLV1") != 0) return false;
  uint32_t length = 0;
  for (size_t i = 4; i < 8; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[i]);
  if (length > plova::kMaxHandoverPath || bytes.size() != 8 + size_t{length}) return false;
  path = bytes.substr(8);
  return path.find('\0') == std::string::npos && (path.empty() || path[0] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Within what a socket buffer takes at once, so that the whole message is there before the
  // server reads; longer inputs are cut.
  const std::string bytes(reinterpret_cast<const char*>(data), std::min<size_t>(size, 16384));
  HandoverServer& server = Server();
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, server.path().c_str(), sizeof(addr.sun_path) - 1);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) std::abort();
  if (!bytes.empty() && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  shutdown(fd, SHUT_WR);

  std::vector<std::string> delivered;
  for (int round = 0; round < 1000 && (delivered.empty() || !server.ConnectionFds().empty()); ++round) {
    for (std::string& p : server.Pump()) delivered.push_back(std::move(p));
    if (server.ConnectionFds().empty()) break;
    usleep(100);
  }
  if (!server.ConnectionFds().empty()) std::abort();  // the connection was neither taken nor dropped

  std::string path;
  const bool wellFormed = WellFormed(bytes, path);
  if (wellFormed != (delivered.size() == 1) || delivered.size() > 1) std::abort();
  if (wellFormed && delivered[0] != path) std::abort();
  unsigned char reply[2];
  const ssize_t got = recv(fd, reply, sizeof reply, MSG_DONTWAIT);
  const bool acked = got == 1 && reply[0] == plova::kHandoverAck;
  if (acked != wellFormed) std::abort();
  close(fd);
  return 0;
}
