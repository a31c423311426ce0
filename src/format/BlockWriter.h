#pragma once
// The two ways pieces and restored files reach the disk: one write of the whole block, or 1 MiB
// chunks each preceded by a move to the end of the file.
#include <cstddef>
#include <cstdint>
#include <string>

namespace plova {

inline constexpr size_t WriteChunkBytes = 1048576;

enum class WriteMode { Create, Append };

// Writes one file's worth of data. Create: removes an existing file of that name (a regular file
// or a link; anything else is refused) and creates it anew. Append: opens the existing file.
// Then moves to the end, writes len bytes (through WriteChunked when chunked) and, with trailer,
// len as a 4-byte little-endian integer. The file is closed on every way out.
enum class BlockWrite {
  Done,
  CannotOpen,          // the file cannot be created or opened
  DataNotWritten,      // the data is not fully written, or the file does not close cleanly
  TrailerNotWritten,   // the trailer is not fully written
};
BlockWrite WriteBlock(const std::string& path, const void* bytes, size_t len, bool trailer, WriteMode mode,
               bool chunked);

// Writes len bytes to fd in 1 MiB chunks, moving to the end of the file before each.
enum class ChunkedWrite {
  Done,
  FullChunkFailed,  // one of the full chunks before the last
  LastChunkFailed,  // the last (partial or only) chunk
};
ChunkedWrite WriteChunked(int fd, const void* bytes, size_t len);

// The write routine for restored data: one call, or 1 MiB pieces stopping at the first failure.
class OutputWriter {
 public:
  explicit OutputWriter(bool chunked = false) : chunked_(chunked) {}
  void SetChunked(bool chunked) { chunked_ = chunked; }
  bool Chunked() const { return chunked_; }
  // True when all len bytes were written.
  bool Write(int fd, const void* bytes, size_t len) const;

 private:
  bool chunked_;
};

}  // namespace plova
