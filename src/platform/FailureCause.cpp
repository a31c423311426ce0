#include "platform/FailureCause.h"

#include <atomic>

namespace plova {

namespace {

// Pieces are written on threads of their own: the cause may be noted on any of them.
std::atomic<int> noted{0};

}  // namespace

void NoteFailureCause(int error) {
  if (error != 0) noted.store(error, std::memory_order_relaxed);
}

int TakeFailureCause() { return noted.exchange(0, std::memory_order_relaxed); }

}  // namespace plova
