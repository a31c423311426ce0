#include "platform/SingleInstance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "platform/Handover.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::RunInChild;
using test::TempDir;

// Hands the child's InstanceLock value back as an int, the form kAcquired and kHeldElsewhere are
// compared in. A lock won there ends with the child, so a call leaves nothing held for the next
// one.
int TryInChild(const std::string& folder, const std::string& name) {
  return RunInChild([&] { return static_cast<int>(LockInstanceFile(folder, name)); });
}

constexpr int kAcquired = static_cast<int>(InstanceLock::Acquired);
constexpr int kHeldElsewhere = static_cast<int>(InstanceLock::HeldElsewhere);

// flock belongs to an open file description, so only a second process shows the exclusion.
TEST(SingleInstance, SecondProcessIsRefusedWhileTheFirstHoldsTheLock) {
  TempDir dir;
  // A child that took the lock and ended leaves nothing stale behind.
  EXPECT_EQ(TryInChild(dir.path(), "PLOVA"), kAcquired);

  ASSERT_EQ(LockInstanceFile(dir.path(), "PLOVA"), InstanceLock::Acquired);
  // A second open of the file would conflict with the first even inside one process, so a repeated
  // call has to recognise the lock it already holds.
  EXPECT_EQ(LockInstanceFile(dir.path(), "PLOVA"), InstanceLock::Acquired) << "asking again in-process";
  EXPECT_EQ(TryInChild(dir.path(), "PLOVA"), kHeldElsewhere);
  EXPECT_EQ(TryInChild(dir.path(), "OTHER"), kAcquired) << "another name is another lock";

  struct stat st;
  // lstat rather than stat, so that a link under this name would show up as a link and not as the
  // file behind it.
  ASSERT_EQ(lstat((dir / "PLOVA").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SingleInstance, AcquireUsesTheRuntimeFolder) {
  TempDir dir;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied before setenv, which may invalidate the text getenv returned. Afterwards the old
  // pointer only tells a variable that was unset from one that was empty.
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  EXPECT_EQ(RuntimeFolder(), dir.path() + "/");
  EXPECT_TRUE(AcquireSingleInstance("PLOVA"));
  EXPECT_TRUE(AcquireSingleInstance("PLOVA"));
  EXPECT_EQ(RunInChild([] { return AcquireSingleInstance("PLOVA") ? 1 : 0; }), 0);
  EXPECT_TRUE(FileExists(dir / "PLOVA"));

  // A runtime folder others may write to is not used for the lock.
  chmod(dir.path().c_str(), 0777);
  EXPECT_NE(RuntimeFolder(), dir.path() + "/");
  chmod(dir.path().c_str(), 0700);
  if (old) {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST(SingleInstance, NoLockWithoutAUsableFileAndTheProgramStillRuns) {
  TempDir dir;
  // Unavailable is kept apart from HeldElsewhere: a lock that could not be tried says nothing
  // about another copy running.
  EXPECT_EQ(LockInstanceFile(dir / "missing", "PLOVA"), InstanceLock::Unavailable);
  EXPECT_EQ(LockInstanceFile(dir.path(), "../PLOVA"), InstanceLock::Unavailable);
  // The link's target does not exist, so opening through the link to create the lock file would
  // bring "elsewhere" into being. The check below looks for exactly that.
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "LINKED").c_str()), 0);
  EXPECT_EQ(LockInstanceFile(dir.path(), "LINKED"), InstanceLock::Unavailable);
  EXPECT_FALSE(FileExists(dir / "elsewhere")) << "the link was followed";
}

TEST(SingleInstance, PrivateFolderIsOursAndNotALink) {
  TempDir dir;
  // The effective user id is part of the name, so user 1000 gets "plova-1000/" and users sharing
  // the parent folder do not collide.
  std::string expected = dir / ("plova-" + std::to_string(geteuid())) + "/";
  EXPECT_EQ(PrivateRuntimeFolder(dir.path()), expected);
  EXPECT_EQ(test::ModeOf(expected), 0700u);

  chmod(expected.c_str(), 0755);  // loosened by someone: narrowed again
  EXPECT_EQ(PrivateRuntimeFolder(dir.path()), expected);
  EXPECT_EQ(test::ModeOf(expected), 0700u);

  TempDir other;
  std::string planted = other / ("plova-" + std::to_string(geteuid()));
  // The link leads to a folder this test owns, so being a link is what has to get it refused.
  ASSERT_EQ(symlink(dir.path().c_str(), planted.c_str()), 0);
  EXPECT_EQ(PrivateRuntimeFolder(other.path()), "");
}

// Another user may take the first choices (a folder or a link of our name under a shared /tmp):
// the next one is used, and all of them taken leaves none.
TEST(SingleInstance, ARuntimeFolderTakenByAnotherUserIsPassedOver) {
  TempDir taken, usable, xdg;
  const std::string ours = "plova-" + std::to_string(geteuid());
  ASSERT_EQ(symlink(usable.path().c_str(), (taken / ours).c_str()), 0);
  chmod(xdg.path().c_str(), 0700);
  EXPECT_EQ(ChooseRuntimeFolder(xdg.path().c_str(), {taken.path()}), xdg.path() + "/");
  EXPECT_EQ(ChooseRuntimeFolder(nullptr, {taken.path(), usable.path()}), usable / ours + "/");
  EXPECT_EQ(ChooseRuntimeFolder("relative", {taken.path()}), "");

  if (geteuid() != 0) GTEST_SKIP() << "a folder owned by another user can be planted only by root; not run";
  TempDir planted;
  ASSERT_EQ(mkdir((planted / ours).c_str(), 0777), 0);
  ASSERT_EQ(chown((planted / ours).c_str(), 12345, 12345), 0);
  EXPECT_EQ(PrivateRuntimeFolder(planted.path()), "");
  EXPECT_EQ(ChooseRuntimeFolder(nullptr, {planted.path(), usable.path()}), usable / ours + "/");
}

// --- Handing a file to the running copy ---

using namespace std::chrono_literals;

// Builds the wire form: the four bytes "PLV1", the length as four bytes with the highest first,
// then the path. "/a.kpx" gives a length of 00 00 00 06 and 14 bytes in all. The length is a
// separate argument so that a test can state one that does not match the path.
std::string Message(const std::string& path, uint32_t length) {
  std::string m = "PLV1";
  for (int shift = 24; shift >= 0; shift -= 8) m += static_cast<char>((length >> shift) & 0xFF);
  return m + path;
}
std::string Message(const std::string& path) { return Message(path, static_cast<uint32_t>(path.size())); }

// A client that speaks the bytes given, as they are.
int RawConnect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The zeroed address supplies the NUL after the path, so the path has to be shorter than
  // sun_path.
  std::memcpy(addr.sun_path, path.data(), path.size());
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// These values travel as a child's exit status in one test, so they have to fit in a byte. They
// also stay clear of the 8 and 9 which that child uses when its own setup or send fails.
enum Reply { kAck = 1, kClosed = 2, kNoReply = 3, kNoConnection = 4 };

// What the server said within `wait` after the last call to Pump.
int ReplyOn(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  // A timeout counts as no reply, and so does a byte other than the acknowledgement further down.
  // Only an end of stream or a reset counts as closed.
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return kNoReply;
  unsigned char byte = 0;
  const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
  if (n == 1 && byte == kHandoverAck) return kAck;
  // Closed with bytes of ours unread shows as a reset.
  return n == 0 || (n < 0 && errno == ECONNRESET) ? kClosed : kNoReply;
}

struct Served {
  // Stays -1 when the child was killed by a signal or had to be stopped at the time limit.
  int status = -1;  // the child's exit status
  std::vector<std::string> paths;
};

// fn runs in a forked child while this process serves the socket as the window's event loop would.
Served ServeWhile(HandoverServer& server, const std::function<int()>& fn) {
  Served served;
  const pid_t pid = fork();
  // _exit ends the child without running the exit handlers or flushing the buffered output it
  // inherited from the test process.
  if (pid == 0) _exit(fn());
  const auto limit = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    // Rebuilt in each round, because Pump may have taken on or dropped connections since the last
    // one.
    std::vector<pollfd> fds{{server.ListenFd(), POLLIN, 0}};
    for (int fd : server.ConnectionFds()) fds.push_back({fd, POLLIN, 0});
    // The 10 ms cap keeps the loop turning when no socket stirs, so that the child's end and the
    // time limit are still noticed.
    poll(fds.data(), fds.size(), 10);
    for (std::string& p : server.Pump()) served.paths.push_back(std::move(p));
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      served.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return served;
    }
    if (std::chrono::steady_clock::now() > limit) {
      kill(pid, SIGKILL);
      // Collects the killed child so that it does not remain as a zombie.
      waitpid(pid, nullptr, 0);
      return served;
    }
  }
}

Served HandOverBeside(HandoverServer& server, const std::string& folder, const std::string& path) {
  return ServeWhile(server, [&] { return HandOver(folder, "PLOVA", path) ? 1 : 0; });
}

TEST(Handover, PathsArriveByteForByteOnAPrivateSocket) {
  TempDir dir;
  const mode_t oldMask = umask(0);  // the socket file is 0600 even when the umask allows more
  auto server = HandoverServer::Listen(dir.path(), "PLOVA");
  // The umask belongs to the whole process, so it is put back before an assertion can leave the
  // test.
  umask(oldMask);
  ASSERT_TRUE(server);
  const std::string socket = HandoverSocketPath(dir.path(), "PLOVA");
  EXPECT_EQ(server->path(), socket);
  struct stat st;
  ASSERT_EQ(lstat(socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Exactly kMaxHandoverPath bytes, slash included, so it must still arrive; with one more "n"
  // below, it must not. The empty path is valid too and has to arrive as one empty entry, not as
  // nothing.
  const std::string longest = "/" + std::string(kMaxHandoverPath - 1, 'n');
  for (const std::string& path :
       {std::string("/home/u/set.kpx"), std::string("/a\nline/and\ttab\r.kpx"),
        std::string("/\xff\xfe\xc3(not UTF-8)/\xe5\x88\x86.kpx"), longest, std::string()}) {
    const Served served = HandOverBeside(*server, dir.path(), path);
    EXPECT_EQ(served.status, 1) << path.size();
    ASSERT_EQ(served.paths.size(), 1u) << path.size();
    EXPECT_EQ(served.paths[0], path);
  }
  // Beyond the limit or with a NUL the client does not even try.
  EXPECT_FALSE(HandOver(dir.path(), "PLOVA", longest + "n", 100ms));
  EXPECT_FALSE(HandOver(dir.path(), "PLOVA", std::string("/a\0b", 4), 100ms));

  server.reset();
  EXPECT_EQ(lstat(socket.c_str(), &st), -1) << "the socket file outlived its server";
  EXPECT_FALSE(HandOver(dir.path(), "PLOVA", "/x", 100ms)) << "nobody listens";
}

TEST(Handover, BadMessagesAreDroppedUnanswered) {
  TempDir dir;
  auto server = HandoverServer::Listen(dir.path(), "PLOVA");
  ASSERT_TRUE(server);
  const struct {
    const char* what;
    std::string bytes;
    // Set for the two messages that stop short. Without the close, the server could not tell them
    // from a client that is merely slow. The oversized lengths come with the client's side still
    // open, so the stated length has to be enough to refuse them.
    bool closeAfter;  // the client ends its side after sending
  } cases[] = {
      {"wrong magic", "XLV1" + Message("/a").substr(4), false},
      {"longer than PATH_MAX", Message(std::string(1, '/'), static_cast<uint32_t>(kMaxHandoverPath + 1)),
       false},
      {"length 4 GiB - 1", Message("/a", 0xFFFFFFFFu), false},
      {"NUL inside", Message(std::string("/a\0b", 4)), false},
      {"relative", Message("a.kpx"), false},
      {"a byte too many", Message("/a.kpx") + "x", false},
      {"ends midway", Message("/a.kpx").substr(0, 10), true},
      {"ends inside the header", "PLV", true},
  };
  for (const auto& c : cases) {
    const int fd = RawConnect(server->path());
    ASSERT_GE(fd, 0) << c.what;
    ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    // Ends the sending direction only, so the descriptor can still observe how the server answers.
    if (c.closeAfter) shutdown(fd, SHUT_WR);
    std::vector<std::string> got;
    // Five rounds with pauses of 5 ms give the server several turns to read and drop the message.
    // Pump is not called after this, so the close that ReplyOn looks for must have happened by
    // then.
    for (int i = 0; i < 5; ++i) {
      for (std::string& p : server->Pump()) got.push_back(p);
      poll(nullptr, 0, 5);
    }
    EXPECT_TRUE(got.empty()) << c.what;
    EXPECT_EQ(ReplyOn(fd, 1000ms), kClosed) << c.what;
    EXPECT_TRUE(server->ConnectionFds().empty()) << c.what;
    close(fd);
  }
  // One good message at the end shows that the refused ones left the server working.
  const Served served = HandOverBeside(*server, dir.path(), "/still/works.kpx");
  EXPECT_EQ(served.paths, std::vector<std::string>{"/still/works.kpx"});
}

TEST(Handover, ASilentClientHoldsUpNobodyAndIsDroppedAtItsDeadline) {
  TempDir dir;
  auto server = HandoverServer::Listen(dir.path(), "PLOVA", 300ms);
  ASSERT_TRUE(server);
  const int slow = RawConnect(server->path());
  ASSERT_GE(slow, 0);
  // Five of the eight header bytes, so the server knows neither the length nor whether more will
  // come.
  ASSERT_EQ(send(slow, "PLV1\0", 5, MSG_NOSIGNAL), 5);  // half a header, then nothing
  EXPECT_TRUE(server->Pump().empty());
  ASSERT_EQ(server->ConnectionFds().size(), 1u);
  ASSERT_TRUE(server->TimeToNextDeadline().has_value());
  EXPECT_LE(*server->TimeToNextDeadline(), 300ms);

  const auto start = std::chrono::steady_clock::now();
  const Served served = HandOverBeside(*server, dir.path(), "/quick.kpx");
  EXPECT_EQ(served.status, 1);
  EXPECT_EQ(served.paths, std::vector<std::string>{"/quick.kpx"});

  // The silent client gives poll nothing to wake on, so Pump is called every 20 ms until the 300
  // ms deadline takes effect. The 5 s bound ends the loop if it never does.
  while (!server->ConnectionFds().empty() && std::chrono::steady_clock::now() - start < 5s) {
    poll(nullptr, 0, 20);
    EXPECT_TRUE(server->Pump().empty());
  }
  EXPECT_TRUE(server->ConnectionFds().empty());
  // With no connection left there is no deadline, and an event loop has no timer to set.
  EXPECT_FALSE(server->TimeToNextDeadline().has_value());
  EXPECT_EQ(ReplyOn(slow, 1000ms), kClosed);
  close(slow);
}

// Eight clients that say nothing fill the server's table: a ninth is closed unanswered at once,
// and once the eight are dropped at their deadline a hand-over goes through again.
TEST(Handover, ANinthSilentClientIsTurnedAway) {
  TempDir dir;
  // A deadline far beyond the time nine connections take, however loaded the machine.
  auto server = HandoverServer::Listen(dir.path(), "PLOVA", 2s);
  ASSERT_TRUE(server);
  std::vector<int> silent;
  for (int i = 0; i < 9; ++i) {
    const int fd = RawConnect(server->path());
    ASSERT_GE(fd, 0);
    silent.push_back(fd);
    EXPECT_TRUE(server->Pump().empty());
  }
  EXPECT_EQ(server->ConnectionFds().size(), 8u);
  EXPECT_EQ(ReplyOn(silent.back(), 1000ms), kClosed) << "the ninth was kept waiting";
  const auto start = std::chrono::steady_clock::now();
  while (!server->ConnectionFds().empty() && std::chrono::steady_clock::now() - start < 20s) {
    poll(nullptr, 0, 20);
    server->Pump();
  }
  EXPECT_TRUE(server->ConnectionFds().empty());
  EXPECT_EQ(HandOverBeside(*server, dir.path(), "/after.kpx").paths, std::vector<std::string>{"/after.kpx"});
  for (const int fd : silent) close(fd);
}

// A second listener of the same process takes the socket over; the first, when it goes, leaves
// the second's socket file in place.
TEST(Handover, TwoListenersInOneProcess) {
  TempDir dir;
  auto first = HandoverServer::Listen(dir.path(), "PLOVA");
  ASSERT_TRUE(first);
  auto second = HandoverServer::Listen(dir.path(), "PLOVA");
  ASSERT_TRUE(second);
  first.reset();
  struct stat st;
  ASSERT_EQ(lstat(second->path().c_str(), &st), 0) << "the first listener removed the second's socket";
  EXPECT_EQ(HandOverBeside(*second, dir.path(), "/to/second.kpx").paths,
            std::vector<std::string>{"/to/second.kpx"});
}

TEST(Handover, OnlyTheLockHolderReplacesAStaleSocket) {
  TempDir dir;
  const std::string path = HandoverSocketPath(dir.path(), "PLOVA");
  {  // what a crashed copy leaves: a socket file nobody listens on
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    // bind creates the socket file, and closing the descriptor does not remove it. As listen is
    // never called, a client finds the name but cannot connect.
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)), 0);
    close(fd);
  }
  // A second name keeps the stale inode alive, so a new socket cannot reuse its number.
  ASSERT_EQ(link(path.c_str(), (dir / "kept").c_str()), 0);
  struct stat stale;
  ASSERT_EQ(lstat(path.c_str(), &stale), 0);
  EXPECT_FALSE(HandOver(dir.path(), "PLOVA", "/x", 200ms));

  // This process takes the lock first, which makes the child below the copy without it: its Listen
  // must fail and leave the inode as it was. The same call here then succeeds and puts a new inode
  // under the name.
  ASSERT_EQ(LockInstanceFile(dir.path(), "PLOVA"), InstanceLock::Acquired);
  EXPECT_EQ(RunInChild([&] { return HandoverServer::Listen(dir.path(), "PLOVA") ? 1 : 0; }), 0);
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, stale.st_ino) << "a copy without the lock touched the socket";

  auto server = HandoverServer::Listen(dir.path(), "PLOVA");
  ASSERT_TRUE(server);
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_NE(st.st_ino, stale.st_ino);
  EXPECT_EQ(HandOverBeside(*server, dir.path(), "/fresh.kpx").paths, std::vector<std::string>{"/fresh.kpx"});
}

TEST(Handover, AnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir dir{TempDir::ReachableByOthers{}};
  auto server = HandoverServer::Listen(dir.path(), "PLOVA");
  ASSERT_TRUE(server);
  // Opened up by hand, so that only the credential check stands in the way.
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(server->path().c_str(), 0666), 0);
  const std::string socket = server->path();
  const Served served = ServeWhile(*server, [&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 9;
    const int fd = RawConnect(socket);
    if (fd < 0) return static_cast<int>(kNoConnection);
    const std::string m = Message("/from/nobody.kpx");
    // The server may have closed it before this arrives.
    if (send(fd, m.data(), m.size(), MSG_NOSIGNAL) < 0) return errno == EPIPE ? kClosed : 8;
    return ReplyOn(fd, 3000ms);
  });
  EXPECT_EQ(served.status, kClosed);
  EXPECT_TRUE(served.paths.empty());
}

TEST(Handover, AbsolutePathsAgainstTheCurrentFolder) {
  TempDir dir;
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  char* here = getcwd(nullptr, 0);  // the real path, whatever links lead to the temporary folder
  const std::string cwd = here;
  std::free(here);
  // "." parts and doubled slashes are dropped, but ".." stays: after a link, the parent folder is
  // not the one the text suggests. An empty path stays empty instead of becoming the current
  // folder.
  const struct {
    std::string in, out;
  } cases[] = {
      {"set.kpx", cwd + "/set.kpx"},
      {"./a//b/./c.kpx", cwd + "/a/b/c.kpx"},
      {"../up.kpx", cwd + "/../up.kpx"},
      {"/abs//x/./y", "/abs/x/y"},
      {"/", "/"},
      {"", ""},
      {"\xff\nname", cwd + "/\xff\nname"},
  };
  for (const auto& c : cases) EXPECT_EQ(AbsoluteHandoverPath(c.in), c.out) << c.in;
  // The current folder belongs to the whole process, so later tests would otherwise start inside
  // this test's temporary folder.
  ASSERT_EQ(chdir(old), 0);
  std::free(old);
}

}  // namespace
}  // namespace plova
