#include "join/PieceFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "format/Crc16.h"
#include "platform/FileUtil.h"
#include "platform/Trash.h"
#include "platform/UniqueFd.h"

namespace plova {

PieceExam ExaminePiece(const std::string& path, const PieceRecord& record, bool isLast, int64_t embeddedExtra,
                       std::vector<uint8_t>& buffer, const PieceDataSink& sink, const FileId& notThis,
                       const PieceReadProgress& progress) {
  PieceExam exam;
  // O_NONBLOCK: a FIFO under a piece's name must not hang the job. Only read, so closed silently.
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.IsOpen()) return exam;
  struct stat st;
  if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return exam;
  // The file being written is never read back as one of its own pieces.
  if (notThis == FileIdOfStat(st)) return exam;
  exam.opened = true;
  const int64_t length = st.st_size;
  if (length <= 0) {
    exam.provenBad = true;
    return exam;
  }
  const int64_t expected = isLast ? record.dataSize + embeddedExtra : record.dataSize;
  if (length != expected) {
    exam.mark = PieceMark::Problem;
    exam.provenBad = true;
    return exam;
  }
  if (record.dataSize < 0) return exam;
  const size_t block = static_cast<size_t>(std::min<int64_t>(record.dataSize, PieceBlockBytes));
  if (buffer.size() < block) {
    try {
      buffer.resize(block);
    } catch (const std::bad_alloc&) {
      return exam;
    }
  }
  posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  uint16_t crc = Crc16Init;
  for (int64_t left = record.dataSize; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block)));
    if (!ReadAll(file.get(), buffer.data(), n)) return exam;
    crc = Crc16Update(crc, buffer.data(), n);
    if (sink) {
      if (!sink(buffer.data(), n)) {
        exam.writeFailed = true;
        return exam;
      }
      exam.passed += static_cast<int64_t>(n);
    }
    left -= static_cast<int64_t>(n);
    if (progress) progress(record.dataSize - left);
  }
  exam.mark = crc == record.dataCrc ? PieceMark::Normal : PieceMark::Crc;
  exam.provenBad = exam.mark == PieceMark::Crc;
  return exam;
}

bool MoveToRecycleBin(const std::string& path) { return MoveToTrash(path); }

DeleteResult DeletePiece(const std::string& path, bool useTrash) {
  if (path.empty()) return DeleteResult::Missing;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? DeleteResult::Missing : DeleteResult::Failed;
  }
  // Only a regular file goes: a link is not followed to its target, a folder is never removed.
  if (!S_ISREG(st.st_mode)) return DeleteResult::Failed;
  const bool gone = useTrash ? MoveToRecycleBin(path) : unlink(path.c_str()) == 0;
  return gone ? DeleteResult::Deleted : DeleteResult::Failed;
}

}  // namespace plova
