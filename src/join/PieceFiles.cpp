#include "join/PieceFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "format/Crc16.h"
#include "platform/FileUtil.h"
#include "platform/StopAndJoin.h"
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
  exam.file = FileIdOfStat(st);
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

namespace {

// A piece of at least this much data is read on a thread of its own while its blocks before are
// handed on: the read overlaps with the sink's work (the join's keystream and write). For a
// smaller one the thread costs more than it saves.
constexpr int64_t OverlapFromBytes = int64_t{1} << 20;
constexpr size_t SlotBytes = size_t{128} << 10;  // a whole number of blocks
// 512 KiB in flight: still in the CPU's cache when the sink takes it (slots of 1 MiB made the
// join slower than reading without a thread).
constexpr size_t SlotCount = 4;

// The data of the piece open at its data in file read ahead, block by block exactly as
// CopyPieceBytes reads them, into a few slots; every block enters the CRC as read, and goes to
// sink and progress in order on the caller's thread. False when no slot fits in memory.
bool ReadPieceAhead(int file, const PieceRecord& record, PieceExam& exam, const PieceDataSink& sink,
                    const PieceReadProgress& progress) {
  struct Slot {
    std::vector<uint8_t> bytes;
    size_t len = 0;
    bool failed = false;  // a read failed after len bytes: the data ends there
  };
  std::array<Slot, SlotCount> slots;
  try {
    for (Slot& slot : slots) slot.bytes.resize(SlotBytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::mutex mutex;
  std::condition_variable changed;
  size_t filled = 0, taken = 0;  // slots the reader has filled, the caller has taken back
  bool quit = false;             // the caller has stopped taking
  uint16_t crc = Crc16Init;      // the reader's until it has filled its last slot
  std::thread reader([&] {
    int64_t left = record.dataSize;
    for (size_t n = 0; left > 0; ++n) {
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return quit || n - taken < SlotCount; });
        if (quit) return;
      }
      Slot& slot = slots[n % SlotCount];
      slot.len = 0;
      while (slot.len < SlotBytes && left > 0 && !slot.failed) {
        const size_t len =
            static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(PieceBlockBytes)));
        if (!ReadAll(file, slot.bytes.data() + slot.len, len)) {
          slot.failed = true;
          break;
        }
        crc = Crc16Update(crc, slot.bytes.data() + slot.len, len);
        slot.len += len;
        left -= static_cast<int64_t>(len);
      }
      {
        const std::lock_guard lock(mutex);
        filled = n + 1;
      }
      changed.notify_all();
      if (slot.failed) return;
    }
  });
  // However the taking ends, the reader is stopped and waited for before the slots and the file go.
  std::optional<StopAndJoin> stopReader(std::in_place, mutex, changed, quit, reader);
  bool complete = false;
  for (size_t n = 0; !complete; ++n) {
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return filled > n; });
    }
    Slot& slot = slots[n % SlotCount];
    bool sinkRefused = false;
    for (size_t at = 0; at < slot.len && !sinkRefused; at += PieceBlockBytes) {
      const size_t len = std::min(PieceBlockBytes, slot.len - at);
      if (!sink(slot.bytes.data() + at, len)) {
        exam.writeFailed = true;
        sinkRefused = true;
        break;
      }
      exam.passed += static_cast<int64_t>(len);
      exam.read += static_cast<int64_t>(len);
      if (progress) progress(exam.read);
    }
    complete = exam.read == record.dataSize;
    {
      const std::lock_guard lock(mutex);
      taken = n + 1;
      if (slot.failed || sinkRefused) quit = true;
    }
    changed.notify_all();
    if (slot.failed || sinkRefused) break;
  }
  stopReader.reset();
  if (complete) {
    exam.mark = crc == record.dataCrc ? PieceMark::Normal : PieceMark::Crc;
    exam.provenBad = exam.mark == PieceMark::Crc;
  }
  return true;
}

}  // namespace

PieceExam ExaminePiece(const std::string& path, const PieceRecord& record, bool isLast, int64_t embeddedExtra,
                       std::vector<uint8_t>& buffer, const PieceDataSink& sink, const FileId& notThis,
                       const PieceReadProgress& progress, bool readAhead) {
  PieceExam exam;
  const UniqueFd file = OpenPiece(path, record, isLast, embeddedExtra, notThis, exam);
  if (!file.IsOpen()) return exam;
  // The disguise header is passed over unread: only the data is the set's.
  if (lseek(file.get(), record.headerSize, SEEK_SET) != record.headerSize) return exam;
  posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  if (readAhead && sink && record.dataSize >= OverlapFromBytes &&
      ReadPieceAhead(file.get(), record, exam, sink, progress))
    return exam;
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
    exam.read = read;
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
