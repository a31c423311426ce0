#pragma once
// Runs a check in a forked child process, for behaviour that only shows between two processes.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace plova::test {

// fn's result as the child's exit status; -1 when the child did not exit normally.
inline int RunInChild(const std::function<int()>& fn) {
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace plova::test
