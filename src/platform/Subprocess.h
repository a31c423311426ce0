#pragma once
// Runs another program as a child process: an argument vector, never a shell, standard input
// from /dev/null, standard output and error captured together, a stop poll that ends it.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plova {

// The program's path: as given when it holds a "/", else the first executable regular file of that
// name in PATH's absolute folders (PATH unset: the system's default). Relative and empty PATH
// entries are passed over: a program is often run in a folder of files that came from elsewhere,
// and a file brought along must never be what runs. Empty when there is none.
std::string ResolveProgram(const std::string& program);

struct ChildRun {
  int spawnError = 0;  // posix_spawn's error: the program did not start
  bool stopped = false;
  std::optional<int> exitStatus;  // none: ended by a signal, or never started
  int signal = 0;
  std::string output;       // standard output and error together, the last outputLimit bytes
  bool outputLost = false;  // a read of the output failed: some of it is missing
};

// Runs path with args (args[0] is the program's name) in folder cwd, in a process group of its
// own, with LC_ALL=C (its messages are read back) and the usual signals at their defaults, until
// it ends. stop is polled about five times a second; true ends the group (SIGTERM, SIGKILL two
// seconds later). A failed read of its output never closes the pipe while it runs, so it is
// never killed by SIGPIPE for it: the run waits for it to end.
ChildRun RunChild(const std::string& path, const std::vector<std::string>& args, const std::string& cwd,
                  const std::function<bool()>& stop, size_t outputLimit);

}  // namespace plova
