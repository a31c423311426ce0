#include "platform/MappedFile.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace plova {

namespace {

// The thread's way back out of a mapped read that faulted; null outside one.
thread_local sigjmp_buf* tMappedRead = nullptr;
struct sigaction gPreviousBus;

void OnBus(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* back = tMappedRead) siglongjmp(*back, 1);
  // Not ours: the handler there before takes it, or the default ends the program.
  if (gPreviousBus.sa_flags & SA_SIGINFO) {
    if (gPreviousBus.sa_sigaction != nullptr) return gPreviousBus.sa_sigaction(sig, info, context);
  } else if (gPreviousBus.sa_handler != SIG_DFL && gPreviousBus.sa_handler != SIG_IGN) {
    return gPreviousBus.sa_handler(sig);
  }
  signal(SIGBUS, SIG_DFL);
  raise(SIGBUS);
}

void CatchBus() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBus;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &gPreviousBus);
  });
}

// One window, visited under the thread's way back. Kept apart so that nothing with a destructor
// lives in the frame a fault jumps out of.
bool VisitWindow(const uint8_t* bytes, size_t len, const std::function<bool(const uint8_t*, size_t)>& visit) {
  sigjmp_buf back;
  if (sigsetjmp(back, 1) != 0) {
    tMappedRead = nullptr;
    return false;
  }
  tMappedRead = &back;
  const bool ok = visit(bytes, len);
  tMappedRead = nullptr;
  return ok;
}

}  // namespace

bool VisitMappedBytes(int fd, int64_t offset, int64_t length, size_t windowBytes,
                      const std::function<bool(const uint8_t*, size_t)>& visit) {
  if (offset < 0 || length < 0) return false;
  CatchBus();
  static const int64_t page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
  const int64_t window = std::max<int64_t>(static_cast<int64_t>(windowBytes) / page * page, page);
  for (int64_t at = offset, end = offset + length; at < end;) {
    // Mappings begin on a page boundary.
    const int64_t base = at / page * page;
    const int64_t stop = std::min(end, base + window);
    const size_t mapped = static_cast<size_t>(stop - base);
    void* map = mmap(nullptr, mapped, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, base);
    if (map == MAP_FAILED) return false;
    madvise(map, mapped, MADV_SEQUENTIAL);
    const bool ok = VisitWindow(static_cast<const uint8_t*>(map) + (at - base), static_cast<size_t>(stop - at), visit);
    munmap(map, mapped);
    if (!ok) return false;
    at = stop;
  }
  return true;
}

}  // namespace plova
