/*
 * Puts a block of bytes into a file, in one go or in chunks. WriteBlock opens the path, writes the
 * data, adds the optional length trailer and reports which step failed; a partly written file is
 * left in place. OutputWriter makes the same choice for a descriptor already open, but writes at
 * its current position instead of seeking to the end.
 */
#include "format/BlockWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "format/LittleEndian.h"
#include "platform/FileUtil.h"
#include "platform/UniqueFd.h"

namespace plova {

namespace {

bool SeekToEnd(int fd) { return lseek(fd, 0, SEEK_END) != static_cast<off_t>(-1); }

int OpenForBlock(const std::string& path, WriteMode mode) {
  // Without O_CREAT, appending to a missing file fails and is reported as CannotOpen.
  if (mode == WriteMode::Append) return open(path.c_str(), O_WRONLY | O_CLOEXEC);
  struct stat st;
  // lstat looks at a link itself, so the link is removed and its target keeps its contents.
  if (lstat(path.c_str(), &st) == 0) {
    // Only files and links are replaced; a device, pipe or folder of that name stays untouched.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return -1;
    // ENOENT means the file vanished after the lstat, which is the wanted state anyway.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  }
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
}

}  // namespace

ChunkedWrite WriteChunked(int fd, const void* bytes, size_t len) {
  auto p = static_cast<const uint8_t*>(bytes);
  // The strict comparison leaves the last chunk for the code below: 2 MiB is one full chunk and
  // one last chunk, and a length of 0 goes straight to the last.
  while (len > WriteChunkBytes) {
    if (!SeekToEnd(fd) || !WriteAll(fd, p, WriteChunkBytes)) return ChunkedWrite::FullChunkFailed;
    p += WriteChunkBytes;
    len -= WriteChunkBytes;
  }
  if (!SeekToEnd(fd) || !WriteAll(fd, p, len)) return ChunkedWrite::LastChunkFailed;
  return ChunkedWrite::Done;
}

BlockWrite WriteBlock(const std::string& path, const void* bytes, size_t len, bool trailer, WriteMode mode,
                      bool chunked) {
  UniqueFd fd(OpenForBlock(path, mode));
  if (!fd.IsOpen()) return BlockWrite::CannotOpen;
  const bool dataOk = chunked ? WriteChunked(fd.get(), bytes, len) == ChunkedWrite::Done
                              : SeekToEnd(fd.get()) && WriteAll(fd.get(), bytes, len);
  if (!dataOk) return BlockWrite::DataNotWritten;
  if (trailer) {
    // Readers take the trailer as a signed 32-bit length.
    bool trailerOk = len <= static_cast<size_t>(std::numeric_limits<int32_t>::max());
    if (trailerOk) {
      const auto n = static_cast<uint32_t>(len);
      uint8_t le[4];
      StoreLe(le, n);
      // No seek is needed, since the position is just past the data. A length of 300 is stored as
      // 2C 01 00 00.
      trailerOk = WriteAll(fd.get(), le, sizeof le);
    }
    if (!trailerOk) return BlockWrite::TrailerNotWritten;
  }
  // A close can report a write error that came late, so it counts as data not written.
  return fd.Close() ? BlockWrite::Done : BlockWrite::DataNotWritten;
}

bool OutputWriter::Write(int fd, const void* bytes, size_t len) const {
  if (!chunked_) return WriteAll(fd, bytes, len);
  auto p = static_cast<const uint8_t*>(bytes);
  while (len > 0) {
    const size_t n = len < WriteChunkBytes ? len : WriteChunkBytes;
    if (!WriteAll(fd, p, n)) return false;
    p += n;
    len -= n;
  }
  return true;
}

}  // namespace plova
