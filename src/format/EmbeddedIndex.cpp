#include "format/EmbeddedIndex.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "format/BlockWriter.h"
#include "format/Keystream.h"
#include "format/Kpx.h"
#include "platform/FileUtil.h"

namespace plova {

namespace {

constexpr int64_t TrailerBytes = 4;

// Reads exactly len bytes at offset; false on an error or an early end of file.
bool ReadAt(int fd, void* into, size_t len, int64_t offset) {
  auto p = static_cast<uint8_t*>(into);
  while (len > 0) {
    const ssize_t n = pread(fd, p, len, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    p += n;
    len -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool ReadAll(int fd, uint8_t* into, size_t len) {
  while (len > 0) {
    const ssize_t n = read(fd, into, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    into += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

std::string UniqueSuffix() {
  uint64_t r = 0;
  if (getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    r = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
            0x9E3779B97F4A7C15ull ^
        static_cast<uint64_t>(getpid());
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(r));
  return text;
}

// Creates a new temporary index file in folder: exclusive, not through a link, owner-only.
// Returns the descriptor (or -1) and sets path.
int CreateTempIndex(const std::string& folder, std::string& path) {
  if (folder.empty()) return -1;
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  for (int attempt = 0; attempt < 16; ++attempt) {
    path = base + EmbedTempPrefix + UniqueSuffix() + ".$$$";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  path.clear();
  return -1;
}

}  // namespace

int EmbedIndex(const std::string& lastPiecePath, const std::string& indexPath, bool chunked, JobHost& host) {
  auto fail = [&](const std::string& text, int code) {
    host.ReportResult(text, EmbedCaption, IconKind::Error);
    return code;
  };
  const int fd = open(indexPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(indexPath + "無法開啟", 1);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return fail(indexPath + "無法讀取", 3);
  }
  // The trailer is a signed 32-bit length, so a larger index cannot be carried.
  const int64_t size = st.st_size;
  std::unique_ptr<uint8_t[]> buf;
  if (size <= std::numeric_limits<int32_t>::max()) buf.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
  if (!buf) {
    close(fd);
    return fail("記憶體不足", 2);
  }
  const size_t n = static_cast<size_t>(size);
  const bool readOk = ReadAll(fd, buf.get(), n);
  close(fd);  // read-only: nothing is lost if this fails
  if (!readOk) return fail(indexPath + "無法讀取", 3);
  ScrambleIndex(buf.get(), n);
  if (WriteBlock(lastPiecePath, buf.get(), n, true, WriteMode::Append, chunked) != 0) {
    return fail(lastPiecePath + "無法寫入", 4);
  }
  if (unlink(indexPath.c_str()) != 0) return fail(indexPath + "無法刪除", 5);
  return 0;
}

void LoadEmbeddedIndex(std::string& path, const std::string& dataFolder, EmbeddedState& state) {
  state.EmbeddedIndexPath.clear();
  state.EmbeddedExtra = 0;

  // Non-blocking open so that a pipe of that name cannot hang the reader; only files are read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return;
  }
  const int64_t size = st.st_size;
  uint8_t le[4];
  if (size < TrailerBytes + static_cast<int64_t>(KpxHeaderSize) ||
      !ReadAt(fd, le, sizeof le, size - TrailerBytes)) {
    close(fd);
    return;
  }
  // The length is outside input: it must fit in the file, and in what an index can be, before
  // anything is allocated.
  const int32_t n =
      static_cast<int32_t>(static_cast<uint32_t>(le[0]) | static_cast<uint32_t>(le[1]) << 8 |
                           static_cast<uint32_t>(le[2]) << 16 | static_cast<uint32_t>(le[3]) << 24);
  if (n < static_cast<int32_t>(KpxHeaderSize) || n > size - TrailerBytes || n > MaxKpxIndexBytes) {
    close(fd);
    return;
  }
  const int64_t start = size - TrailerBytes - n;
  // The keystream runs from the index's first byte, so its magic decodes on its own.
  uint8_t head[4];
  if (!ReadAt(fd, head, sizeof head, start)) {
    close(fd);
    return;
  }
  ScrambleIndexPrefix(head, sizeof head, static_cast<size_t>(n));
  if (std::memcmp(head, KpxMagic.data(), KpxMagic.size()) != 0) {
    close(fd);
    return;
  }
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[static_cast<size_t>(n)]);
  if (!buf || !ReadAt(fd, buf.get(), static_cast<size_t>(n), start)) {
    close(fd);
    return;
  }
  close(fd);
  ScrambleIndex(buf.get(), static_cast<size_t>(n));

  std::string tempPath;
  const int out = CreateTempIndex(dataFolder, tempPath);
  if (out < 0) return;
  const bool written = WriteAll(out, buf.get(), static_cast<size_t>(n));
  if (close(out) != 0 || !written) {
    unlink(tempPath.c_str());
    return;
  }
  state.EmbeddedExtra = static_cast<int64_t>(n) + TrailerBytes;
  state.EmbeddedIndexPath = tempPath;
  path = tempPath;
}

void RemoveEmbeddedIndex(const EmbeddedState& state) {
  if (!state.EmbeddedIndexPath.empty()) unlink(state.EmbeddedIndexPath.c_str());
}

}  // namespace plova
