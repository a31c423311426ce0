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

namespace plova {

int64_t ExpectedPieceLength(const PieceRecord& record, bool isLast, int64_t embeddedExtra) {
  if (record.dataSize < 0 || record.headerSize < 0) return -1;
  return int64_t{record.headerSize} + record.dataSize + (isLast ? embeddedExtra : 0);
}

UniqueFd OpenPiece(const std::string& path, const PieceRecord& record, bool isLast, int64_t embeddedExtra,
                   const FileId& notThis, PieceExam& exam) {
  exam = PieceExam{};
  // O_NONBLOCK: a FIFO under a piece's name must not hang the job. Only read, so closed silently.
  UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.IsOpen()) return file;
  struct stat st;
  // The file being written is never read back as one of its own pieces.
  if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || notThis == FileIdOfStat(st)) return UniqueFd();
  exam.opened = true;
  const int64_t length = st.st_size;
  if (length <= 0) {
    exam.provenBad = true;
    return UniqueFd();
  }
  const int64_t expected = ExpectedPieceLength(record, isLast, embeddedExtra);
  if (length != expected) {
    exam.mark = PieceMark::Problem;
    exam.provenBad = expected >= 0;
    return UniqueFd();
  }
  return file;
}

PieceCopy CopyPieceBytes(int file, int64_t n, std::vector<uint8_t>& buffer, const PieceDataSink& sink) {
  const size_t block = static_cast<size_t>(std::clamp<int64_t>(n, 0, PieceBlockBytes));
  if (buffer.size() < block) {
    try {
      buffer.resize(block);
    } catch (const std::bad_alloc&) {
      return PieceCopy::NoBuffer;
    }
  }
  for (int64_t left = n; left > 0;) {
    const size_t len = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block)));
    if (!ReadAll(file, buffer.data(), len)) return PieceCopy::ReadFailed;
    if (!sink(buffer.data(), len)) return PieceCopy::WriteFailed;
    left -= static_cast<int64_t>(len);
  }
  return PieceCopy::Done;
}

PieceExam ExaminePiece(const std::string& path, const PieceRecord& record, bool isLast, int64_t embeddedExtra,
                       std::vector<uint8_t>& buffer, const PieceDataSink& sink, const FileId& notThis,
                       const PieceReadProgress& progress) {
  PieceExam exam;
  const UniqueFd file = OpenPiece(path, record, isLast, embeddedExtra, notThis, exam);
  if (!file.IsOpen()) return exam;
  // The disguise header is passed over unread: only the data is the set's.
  if (lseek(file.get(), record.headerSize, SEEK_SET) != record.headerSize) return exam;
  posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  uint16_t crc = Crc16Init;
  int64_t read = 0;
  const PieceCopy copy = CopyPieceBytes(file.get(), record.dataSize, buffer, [&](uint8_t* data, size_t len) {
    crc = Crc16Update(crc, data, len);
    if (sink) {
      if (!sink(data, len)) {
        exam.writeFailed = true;
        return false;
      }
      exam.passed += static_cast<int64_t>(len);
    }
    read += static_cast<int64_t>(len);
    if (progress) progress(read);
    return true;
  });
  if (copy != PieceCopy::Done) return exam;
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
