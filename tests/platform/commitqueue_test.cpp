#include "platform/CommitQueue.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/FileUtil.h"
#include "support/TempDir.h"

// The test's own fsync and rename stand in front of the C library's for the whole binary. While
// a hold is set, the flush of the held descriptor waits until another output takes its name (or
// a while has passed), and every rename's final name is noted: a queue that let a later output
// take its name before an earlier one's turn would do it inside that wait, on every run.
namespace {

std::mutex hookMutex;
std::condition_variable renamed;
int heldFd = -1;
bool noting = false;
std::vector<std::string> renames;

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  std::unique_lock lock(hookMutex);
  if (fd == heldFd) renamed.wait_for(lock, std::chrono::milliseconds(500), [] { return !renames.empty(); });
  lock.unlock();
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static const auto real = Real<int (*)(const char*, const char*)>("rename");
  const int result = real(from, to);
  {
    const std::lock_guard lock(hookMutex);
    if (noting && result == 0) renames.push_back(std::filesystem::path(to).filename().string());
  }
  renamed.notify_all();
  return result;
}

namespace plova {
namespace {

namespace fs = std::filesystem;

SafeOutput Written(const std::string& path) {
  SafeOutput out;
  EXPECT_TRUE(out.Create(path, "split"));
  EXPECT_TRUE(WriteAll(out.fd(), path.data(), path.size()));
  return out;
}

TEST(CommitQueue, OutputsTakeTheirNamesInOrderUpToTheFirstFailure) {
  test::TempDir dir;
  {
    CommitQueue queue(1);  // every Add waits for the one before
    for (int i = 0; i < 20; ++i) queue.Add(Written(dir / ('p' + std::to_string(i))));
    EXPECT_TRUE(queue.Drain());
    EXPECT_EQ(queue.Committed(), 20u);
  }
  EXPECT_EQ(test::NamesIn(dir.path()).size(), 20u);
  EXPECT_EQ(test::ReadTextFile(dir / "p7"), dir / "p7");

  // The first output's flush is the slowest: the others, flushed meanwhile, still wait for it.
  test::TempDir held;
  {
    CommitQueue queue(4, 4);
    SafeOutput first = Written(held / "q0");
    {
      const std::lock_guard lock(hookMutex);
      heldFd = first.fd();
      noting = true;
      renames.clear();
    }
    queue.Add(std::move(first));
    for (int i = 1; i < 4; ++i) queue.Add(Written(held / ('q' + std::to_string(i))));
    EXPECT_TRUE(queue.Drain());
  }
  {
    const std::lock_guard lock(hookMutex);
    heldFd = -1;
    noting = false;
    EXPECT_EQ(renames, (std::vector<std::string>{"q0", "q1", "q2", "q3"}));
  }

  test::TempDir bad;
  {
    CommitQueue queue;
    queue.Add(Written(bad / "a"));
    SafeOutput b = Written(bad / "b");
    // A folder that takes b's name meanwhile makes its rename fail.
    fs::create_directories(bad / "b/inside");
    queue.Add(std::move(b));
    queue.Add(Written(bad / "c"));
    EXPECT_FALSE(queue.Drain());
    EXPECT_EQ(queue.Committed(), 1u);
    EXPECT_EQ(queue.FirstFailure(), bad / "b");
    queue.Add(Written(bad / "d"));
  }  // the end commits nothing more after a failure, and leaves no temporary
  EXPECT_EQ(test::NamesIn(bad.path()), (std::set<std::string>{"a", "b"}));
  EXPECT_TRUE(fs::is_directory(bad / "b"));
}

}  // namespace
}  // namespace plova
