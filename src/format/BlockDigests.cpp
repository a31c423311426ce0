/*
 * Hashes a file's blocks on a few threads. Workers claim block numbers from the shared counter
 * next_ and store each digest in the slot of that number, so the order holds whichever thread ends
 * first. Available raises the mark that workers wait on through grown_; Finish raises it to the
 * full size, joins the workers and hands the digests over. A failed block sets failed_, which
 * keeps workers from claiming more and makes Finish return none.
 */
#include "format/BlockDigests.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/FailureCause.h"
#include "platform/OrderedJobs.h"

namespace plova {

namespace {

// What a thread reads at once: small beside a block, large enough that the reads cost little.
constexpr size_t ChunkBytes = size_t{1} << 20;

}  // namespace

int64_t DigestBlockCount(int64_t size, int64_t blockSize) {
  if (size <= 0 || blockSize <= 0) return 0;
  // Rounds up without adding to size, which could overflow: 33 MiB in 16 MiB blocks gives 2 + 1 =
  // 3.
  return size / blockSize + (size % blockSize != 0 ? 1 : 0);
}

int64_t DigestBlockSize(int64_t size) {
  // 256 GiB is exactly 16384 blocks of 16 MiB and keeps that size; one byte more makes 16385, so
  // the blocks become 32 MiB.
  int64_t blockSize = FirstDigestBlockBytes;
  while (blockSize < MaxDigestBlockBytes && DigestBlockCount(size, blockSize) > MaxDigestBlocks) blockSize *= 2;
  return blockSize;
}

bool IsDigestBlockSize(int64_t blockSize) {
  // Clearing the lowest set bit leaves zero only for a power of two; the range test has already
  // ruled out 0.
  return blockSize >= MinDigestBlockBytes && blockSize <= MaxDigestBlockBytes && (blockSize & (blockSize - 1)) == 0;
}

int DigestThreads() { return std::clamp(UsableCores() / 2, 1, 4); }

BlockDigester::BlockDigester(int fd, int64_t size, int64_t blockSize, int threads, int64_t available)
    : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)),
      size_(size),
      blockSize_(blockSize),
      count_(DigestBlockCount(size, blockSize)),
      digests_(static_cast<size_t>(count_)),
      available_(available) {
  if (!fd_.IsOpen()) {
    NoteFailureCause(errno);
    failed_ = true;
  }
  // No more threads than blocks, so an empty file starts none and Finish gives an empty list.
  const int wanted = static_cast<int>(std::min<int64_t>(threads, count_));
  for (int i = 0; i < wanted && !failed_; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // Finish does the work of the threads that could not be had
    }
  }
}

BlockDigester::~BlockDigester() { Stop(); }

void BlockDigester::Stop() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex although atomic: otherwise a worker between testing its condition and
    // sleeping could miss the notification.
    stop_ = true;
  }
  grown_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void BlockDigester::Available(int64_t upTo) {
  {
    const std::lock_guard lock(mutex_);
    if (upTo <= available_) return;
    available_ = std::min(upTo, size_);
  }
  grown_.notify_all();
}

std::optional<std::vector<Sha256Digest>> BlockDigester::Finish() {
  Available(size_);
  // Without any worker the calling thread hashes all the blocks itself.
  if (threads_.empty()) Work();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  // Workers that end normally have claimed a number past the end, so a lower next_ means blocks
  // nobody took. The digests are moved out: call Finish once.
  if (failed_ || next_ < count_) return std::nullopt;
  return std::move(digests_);
}

std::optional<RestoredBlocks> TakeRestoredBlocks(BlockDigester& digester, std::string name) {
  std::optional<std::vector<Sha256Digest>> blocks = digester.Finish();
  if (!blocks) return std::nullopt;
  return RestoredBlocks{std::move(name), digester.blockSize(), std::move(*blocks)};
}

void BlockDigester::Work() {
  std::vector<uint8_t> buffer(ChunkBytes);
  while (!stop_ && !failed_) {
    const int64_t block = next_.fetch_add(1);
    if (block >= count_) return;
    if (!HashBlock(block, buffer)) failed_ = true;
  }
}

bool BlockDigester::HashBlock(int64_t block, std::vector<uint8_t>& buffer) {
  Sha256Stream stream;
  int64_t at = block * blockSize_;
  const int64_t end = std::min(size_, at + blockSize_);
  int64_t ready = at;  // the bytes known to be final
  while (at < end) {
    if (ready <= at) {
      std::unique_lock lock(mutex_);
      // The lock is held only to wait and copy the mark; the reads up to that mark then run
      // without it.
      grown_.wait(lock, [&] { return stop_ || available_ > at; });
      if (stop_) return false;
      ready = available_;
    }
    if (stop_) return false;
    const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), std::min(ready, end) - at));
    // pread leaves the file offset alone, which the duplicated descriptor shares with the caller's
    // and all workers use.
    const ssize_t n = ::pread(fd_.get(), buffer.data(), want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) NoteFailureCause(errno);
    if (n <= 0) return false;  // a read failed, or the file is shorter than it should be
    stream.Update(buffer.data(), static_cast<size_t>(n));
    at += n;
  }
  // Needs no lock: one worker owns this slot, and Finish reads it after the join.
  digests_[static_cast<size_t>(block)] = stream.Final();
  return true;
}

}  // namespace plova
