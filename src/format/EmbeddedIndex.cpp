#include "format/EmbeddedIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "format/BlockWriter.h"
#include "format/Keystream.h"
#include "format/Kpx.h"
#include "format/KpxReader.h"
#include "format/LittleEndian.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "platform/Catalogue.h"

namespace plova {

constexpr int64_t TrailerBytes = 4;

EmbedResult EmbedIndex(const std::string& lastPiecePath, const std::string& indexPath, bool chunked,
                       JobHost& host, const std::string& shownPiece, const std::string& shownIndex) {
  const std::string& pieceName = shownPiece.empty() ? lastPiecePath : shownPiece;
  const std::string& indexName = shownIndex.empty() ? indexPath : shownIndex;
  auto fail = [&](const std::string& text, EmbedResult code) {
    host.ReportResult(text, Tr(EmbedCaption), IconKind::Error);
    return code;
  };
  std::unique_ptr<uint8_t[]> buf;
  size_t n = 0;
  {
    const UniqueFd fd(open(indexPath.c_str(), O_RDONLY | O_CLOEXEC));  // read only: closed silently
    if (!fd.IsOpen()) return fail(Tr("%1無法開啟", indexName), EmbedResult::IndexUnopenable);
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
      return fail(Tr("%1無法讀取", indexName), EmbedResult::IndexUnreadable);
    // The trailer is a signed 32-bit length, so a larger index cannot be carried.
    const int64_t size = st.st_size;
    if (size <= std::numeric_limits<int32_t>::max())
      buf.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
    if (!buf) return fail(Tr("記憶體不足"), EmbedResult::NoMemory);
    n = static_cast<size_t>(size);
    if (!ReadAll(fd.get(), buf.get(), n)) return fail(Tr("%1無法讀取", indexName), EmbedResult::IndexUnreadable);
  }
  ScrambleIndex(buf.get(), n);
  if (WriteBlock(lastPiecePath, buf.get(), n, true, WriteMode::Append, chunked) != BlockWrite::Done) {
    return fail(Tr("%1無法寫入", pieceName), EmbedResult::PieceUnwritable);
  }
  if (unlink(indexPath.c_str()) != 0) return fail(Tr("%1無法刪除", indexName), EmbedResult::IndexNotDeleted);
  return EmbedResult::Done;
}

void LoadEmbeddedIndex(const std::string& path, EmbeddedState& state) {
  state = EmbeddedState{};

  // Non-blocking open so that a pipe of that name cannot hang the reader; only files are read.
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.IsOpen()) return;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const int64_t size = st.st_size;
  uint8_t le[4];
  // An index is told by its magic alone: one too short for its header is still the set's index,
  // and the job refuses it as unreadable instead of reading the piece as one.
  constexpr auto kMagicBytes = static_cast<int32_t>(KpxMagic.size());
  if (size < TrailerBytes + kMagicBytes ||
      !ReadAllAt(fd.get(), le, sizeof le, size - TrailerBytes)) {
    return;
  }
  // The length is outside input: it must fit in the file, and in what an index can be, before
  // anything is allocated.
  const auto n = static_cast<int32_t>(LoadLe32(le));
  if (n < kMagicBytes || n > size - TrailerBytes || n > MaxKpxIndexBytes) return;
  const int64_t start = size - TrailerBytes - n;
  // The keystream runs from the index's first byte, so its magic decodes on its own.
  uint8_t head[4];
  if (!ReadAllAt(fd.get(), head, sizeof head, start)) return;
  ScrambleIndexPrefix(head, sizeof head, static_cast<size_t>(n));
  if (std::memcmp(head, KpxMagic.data(), KpxMagic.size()) != 0) return;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!ReadAllAt(fd.get(), bytes.data(), bytes.size(), start)) return;
  ScrambleIndex(bytes.data(), bytes.size());
  state.index = std::move(bytes);
  state.EmbeddedExtra = static_cast<int64_t>(n) + TrailerBytes;
  state.EmbeddedIndexPath = path;
}

bool OpenJobIndex(KpxReader& reader, const std::string& path, const EmbeddedState& embedded) {
  if (embedded.present()) {
    reader.OpenMemory(embedded.index.data(), embedded.index.size());
    return true;
  }
  return reader.Open(path);
}

int RemoveLeftoverIndexCopies(const std::string& dataFolder) {
  if (dataFolder.empty()) return 0;
  DIR* d = opendir(dataFolder.c_str());
  if (!d) return 0;
  // sizeof counts the terminating zero, hence 9 without it. A matching name has 29 characters, and
  // its first character that is not a lowercase hex digit after the prefix is the dot at index 25.
  constexpr size_t PrefixBytes = sizeof "__embed__" - 1;
  int removed = 0;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // "__embed__" + 16 hex digits + ".$$$", the only name those copies had.
    if (name.size() != PrefixBytes + 16 + 4 || name.compare(0, PrefixBytes, "__embed__") != 0 ||
        name.compare(name.size() - 4, 4, ".$$$") != 0 ||
        name.find_first_not_of("0123456789abcdef", PrefixBytes) != PrefixBytes + 16) {
      continue;
    }
    struct stat st;
    const std::string path = JoinPath(dataFolder, name);
    // lstat does not follow links, so a link with such a name is left alone; a file that cannot be
    // deleted is not counted.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

}  // namespace plova
