#pragma once
// The SHA-256 of a file taken block by block, so that several threads share the work: one digest
// cannot be taken in parts, the digests of fixed-size blocks can. By hand, coreutils give the same
// digests with `split -b BLOCKSIZE --filter=sha256sum FILE`.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "format/Sha256List.h"
#include "platform/UniqueFd.h"

namespace plova {

// The block sizes a list may give: powers of two in this range.
inline constexpr int64_t MinDigestBlockBytes = int64_t{64} << 10;
inline constexpr int64_t MaxDigestBlockBytes = int64_t{1} << 40;
// A file is cut into blocks of 16 MiB, doubled while it would have more than this many.
inline constexpr int64_t FirstDigestBlockBytes = int64_t{16} << 20;
inline constexpr int64_t MaxDigestBlocks = 16384;

// The block size the digests of a file of size bytes are taken in.
int64_t DigestBlockSize(int64_t size);
// How many blocks of blockSize a file of size bytes has (an empty file none; the last may be shorter).
int64_t DigestBlockCount(int64_t size, int64_t blockSize);
// A power of two between MinDigestBlockBytes and MaxDigestBlockBytes.
bool IsDigestBlockSize(int64_t blockSize);

// The threads a digest of blocks runs on beside the work it goes with: a few, at least one.
int DigestThreads();

// Hashes the blocks of a file of a known final length on threads of its own, each block read with
// pread into a small buffer of its thread (memory stays bounded whatever the size). The file may
// still be growing: only bytes below the mark given by Available are read, and a thread whose
// block is not there yet waits for it. Every way out joins the threads.
class BlockDigester {
 public:
  // fd is duplicated, so the caller may close its own. available: the bytes final from the start
  // (the whole size for a file already complete).
  BlockDigester(int fd, int64_t size, int64_t blockSize, int threads, int64_t available);
  // Without Finish: the threads are told to stop and waited for.
  ~BlockDigester();
  BlockDigester(const BlockDigester&) = delete;
  BlockDigester& operator=(const BlockDigester&) = delete;

  // The file's bytes before upTo are final (a mark below an earlier one changes nothing).
  void Available(int64_t upTo);
  // Marks the whole size available and waits for every block: their digests in order, or none
  // when a read failed or the file ended before its size.
  std::optional<std::vector<Sha256Digest>> Finish();
  int64_t blockSize() const { return blockSize_; }

 private:
  void Work();
  bool HashBlock(int64_t block, std::vector<uint8_t>& buffer);
  void Stop();

  UniqueFd fd_;
  const int64_t size_;
  const int64_t blockSize_;
  const int64_t count_;
  std::vector<Sha256Digest> digests_;
  std::atomic<int64_t> next_ = 0;  // the next block a thread takes
  std::atomic<bool> failed_ = false;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::condition_variable grown_;
  int64_t available_ = 0;  // under mutex_
  std::vector<std::thread> threads_;
};

// Finish's digests as the restored file's blocks, under name; none when Finish gives none.
std::optional<RestoredBlocks> TakeRestoredBlocks(BlockDigester& digester, std::string name);

}  // namespace plova
