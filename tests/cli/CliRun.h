#pragma once
// Runs the built plova-cli (its path is in PLOVA_CLI, else built in) and captures what it printed. The child
// gets its own session, so it has no controlling terminal and never waits for an answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace plova::test {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string CliPath() {
  const char* path = std::getenv("PLOVA_CLI");
  if (path && *path) return path;
#ifdef PLOVA_CLI_PATH
  return PLOVA_CLI_PATH;
#else
  return "";
#endif
}

// stdoutPath: where the child's stdout goes instead of a pipe (e.g. "/dev/full"), when given;
// stdinPath: what it reads on stdin (default /dev/null).
inline CliResult RunCli(const std::vector<std::string>& args, const std::string& stdoutPath = "",
                        const std::string& stdinPath = "/dev/null") {
  CliResult result;
  std::string cli = CliPath();
  if (cli.empty()) {
    ADD_FAILURE() << "PLOVA_CLI is not set";
    return result;
  }
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int in = open(stdinPath.c_str(), O_RDONLY);
    dup2(in, 0);
    if (stdoutPath.empty()) {
      dup2(outPipe[1], 1);
    } else {
      dup2(open(stdoutPath.c_str(), O_WRONLY), 1);
    }
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    std::vector<char*> argv;
    argv.push_back(cli.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(cli.c_str(), argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, 30000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  if (open > 0) {  // hung: fail rather than wait forever
    ADD_FAILURE() << "plova-cli did not finish";
    kill(pid, SIGKILL);
    for (pollfd& p : fds) {
      if (p.fd >= 0) close(p.fd);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace plova::test
