#include "platform/Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/Paths.h"
#include "platform/UniqueFd.h"

extern char** environ;

namespace plova {

namespace {

using namespace std::chrono_literals;

void KeepTail(std::string& output, size_t limit) {
  if (output.size() > limit) output.erase(0, output.size() - limit);
}

}  // namespace

std::string ResolveProgram(const std::string& program) {
  auto runnable = [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  if (program.find('/') != std::string::npos) return runnable(program) ? program : std::string();
  std::string searchPath;
  if (const char* env = std::getenv("PATH")) {
    searchPath = env;
  } else {
    char buf[1024];
    const size_t n = ::confstr(_CS_PATH, buf, sizeof buf);
    if (n > 0 && n <= sizeof buf) searchPath = buf;
  }
  size_t start = 0;
  while (start <= searchPath.size()) {
    size_t colon = searchPath.find(':', start);
    if (colon == std::string::npos) colon = searchPath.size();
    const std::string dir = searchPath.substr(start, colon - start);
    if (!dir.empty() && dir[0] == '/' && runnable(JoinPath(dir, program))) return JoinPath(dir, program);
    start = colon + 1;
  }
  return {};
}

ChildRun RunChild(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
                  const std::function<bool()>& stop, size_t outputLimit) {
  ChildRun run;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    run.spawnError = errno;
    return run;
  }
  UniqueFd readEnd(pipeFds[0]);
  UniqueFd writeEnd(pipeFds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The console may ignore or catch these; the child starts with the defaults and no mask.
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP}) sigaddset(&defaults, s);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  // A group of its own: a stop ends whatever it started too, and the terminal's Ctrl-C reaches
  // only this process, whose stop poll then ends the program.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(
      &attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP));

  // The program's messages are read back, so they must come in its own language.
  std::vector<std::string> envCopy;
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "LC_ALL=", 7) != 0 && std::strncmp(*e, "LANGUAGE=", 9) != 0)
      envCopy.emplace_back(*e);
  }
  envCopy.emplace_back("LC_ALL=C");
  // par2's threads wait for work by spinning unless told otherwise: on a busy machine a small set
  // then takes a hundred times as long.
  if (!std::getenv("OMP_WAIT_POLICY")) envCopy.emplace_back("OMP_WAIT_POLICY=PASSIVE");
  std::vector<char*> envp;
  for (std::string& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = args;
  std::vector<char*> argv;
  for (std::string& a : argCopy) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  writeEnd.Reset();
  if (rc != 0) {
    run.spawnError = rc;
    return run;
  }

  auto lastPoll = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point killAt{};
  int status = 0;
  bool reaped = false;
  char buf[65536];
  for (;;) {
    pollfd p{readEnd.get(), POLLIN, 0};
    const int n = ::poll(&p, 1, 200);
    bool ended = false;
    bool failed = n < 0 && errno != EINTR;
    if (n > 0) {
      const ssize_t got = ::read(readEnd.get(), buf, sizeof buf);
      if (got > 0) {
        run.output.append(buf, static_cast<size_t>(got));
        if (run.output.size() > 2 * outputLimit) KeepTail(run.output, outputLimit);
      } else if (got == 0) {
        ended = true;
      } else if (errno != EINTR && errno != EAGAIN) {
        failed = true;
      }
    }
    if (failed) {
      // Closing the pipe now would kill the program by SIGPIPE midway through its work.
      run.outputLost = true;
      ::poll(nullptr, 0, 20);
    }
    if (!reaped && ::waitpid(pid, &status, WNOHANG) == pid) reaped = true;
    // Something it started may keep the output open after it ended; what it printed until then
    // is all there is.
    if (ended || (reaped && (n == 0 || failed))) break;
    const auto now = std::chrono::steady_clock::now();
    if (!run.stopped && stop && now - lastPoll >= 200ms) {
      lastPoll = now;
      if (stop()) {
        run.stopped = true;
        ::kill(-pid, SIGTERM);
        killAt = now + 2s;
      }
    }
    if (killAt != std::chrono::steady_clock::time_point{} && now >= killAt) {
      ::kill(-pid, SIGKILL);  // it did not end when asked
      killAt = {};
    }
  }
  readEnd.Reset();
  while (!reaped && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    run.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  KeepTail(run.output, outputLimit);
  return run;
}

}  // namespace plova
