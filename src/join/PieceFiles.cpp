#include "join/PieceFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <optional>

#include "format/Crc16.h"
#include "platform/FailureCause.h"
#include "platform/FileUtil.h"
#include "platform/MappedFile.h"
#include "platform/SlotPipeline.h"
#include "platform/Trash.h"

namespace plova {

namespace {

// A piece checked in place is mapped, and appended, a few MiB at a time.
constexpr size_t MappedWindowBytes = size_t{4} << 20;

}  // namespace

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
  const std::optional<int64_t> expected = ExpectedPieceLength(record, isLast, embeddedExtra);
  if (length != expected) {
    exam.mark = PieceMark::Problem;
    exam.provenBad = expected.has_value();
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

// A piece of at least this much data is read on a thread of its own, and written on another,
// while its blocks before are handed on: the reading and the writing overlap with the sink's
// work (the join's keystream). For a smaller one the threads cost more than they save.
constexpr int64_t OverlapFromBytes = int64_t{1} << 20;
constexpr size_t SlotBytes = size_t{128} << 10;  // a whole number of blocks
// 1 MiB in flight: still in the CPU's caches when the next stage takes it.
constexpr size_t AheadBytes = size_t{1} << 20;

// The data of the piece open at its data in file, block by block exactly as CopyPieceBytes reads
// them, through three stages: read into the CRC on a thread of its own, handed to sink and
// progress in order on the caller's thread, given to write on a thread of its own. A failed read
// or write ends the piece as CopyPieceBytes would, after the blocks before it. False, having read
// nothing, when there is no memory or thread for the stages.
bool ReadPieceAhead(int file, const PieceRecord& record, std::vector<uint8_t>& buffer, PieceExam& exam,
                    const PieceDataSink& sink, const PieceDataSink& write, const PieceReadProgress& progress,
                    Sha256Stream* digest) {
  try {
    // Room for the slots from a page boundary on.
    if (buffer.size() < AheadBytes + 4096) buffer.resize(AheadBytes + 4096);
  } catch (const std::bad_alloc&) {
    return false;
  }
  int64_t left = record.dataSize;  // the reader's
  uint16_t crc = Crc16Init;        // ... as is the CRC until the stages are over
  bool writeFailed = false;        // the writer's
  std::atomic<bool> stopWork{false};
  SlotStages stages;
  stages.fill = [&](StreamSlot& slot) {
    while (slot.len < slot.capacity && left > 0) {
      const size_t len = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(PieceBlockBytes)));
      if (!ReadAll(file, slot.bytes + slot.len, len)) {
        slot.failed = true;
        break;
      }
      crc = Crc16Update(crc, slot.bytes + slot.len, len);
      if (digest != nullptr) digest->Update(slot.bytes + slot.len, len);
      slot.len += len;
      left -= static_cast<int64_t>(len);
    }
    slot.last = slot.failed || left == 0;
  };
  stages.work = [&](StreamSlot& slot) {
    if (stopWork.load(std::memory_order_relaxed)) return false;  // a write failed
    for (size_t at = 0; at < slot.len; at += PieceBlockBytes) {
      const size_t len = std::min(PieceBlockBytes, slot.len - at);
      if (!sink(slot.bytes + at, len)) {
        exam.writeFailed = true;
        return false;
      }
      exam.passed += static_cast<int64_t>(len);
      exam.read += static_cast<int64_t>(len);
      if (progress) progress(exam.read);
    }
    return !slot.failed;
  };
  if (write) {
    stages.finish = [&](StreamSlot& slot) {
      if (writeFailed) return;
      for (size_t at = 0; at < slot.len && !writeFailed; at += PieceBlockBytes) {
        writeFailed = !write(slot.bytes + at, std::min(PieceBlockBytes, slot.len - at));
      }
      if (writeFailed) stopWork.store(true, std::memory_order_relaxed);
    };
  }
  if (!RunSlotPipeline(buffer.data(), buffer.size(), SlotBytes, stages)) return false;
  if (writeFailed) exam.writeFailed = true;
  // A piece is only good once its every byte is read, checked and written.
  if (exam.read == record.dataSize && !exam.writeFailed) {
    exam.mark = crc == record.dataCrc ? PieceMark::Normal : PieceMark::Crc;
    exam.provenBad = exam.mark == PieceMark::Crc;
  }
  return true;
}

}  // namespace

namespace {

// After the data of a piece that passed its CRC: the rest of the file into digest (the index
// embedded in the last piece), then the digest against expected. False when the rest cannot be read.
bool MatchDigest(int file, int64_t rest, std::vector<uint8_t>& buffer, Sha256Stream& digest,
                 const Sha256Digest& expected, PieceExam& exam) {
  const PieceCopy copy = CopyPieceBytes(file, rest, buffer, [&](uint8_t* data, size_t len) {
    digest.Update(data, len);
    return true;
  });
  if (copy != PieceCopy::Done) {
    exam.mark = PieceMark::Other;
    return false;
  }
  if (digest.Final() != expected) {
    exam.mark = PieceMark::Crc;
    exam.provenBad = true;
    exam.digestMismatch = true;
  }
  return true;
}

}  // namespace

PieceExam ExaminePiece(const std::string& path, const PieceRecord& record, bool isLast, int64_t embeddedExtra,
                       std::vector<uint8_t>& buffer, const PieceDataSink& sink, const FileId& notThis,
                       const PieceReadProgress& progress, bool readAhead, const PieceDataSink& write,
                       const Sha256Digest* expectedDigest) {
  PieceExam exam;
  const UniqueFd file = OpenPiece(path, record, isLast, embeddedExtra, notThis, exam);
  exam.listed = expectedDigest != nullptr;
  if (!file.IsOpen()) return exam;
  // A small piece is read in one go anyway: the advice would cost more than it saves.
  if (record.dataSize >= OverlapFromBytes) posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  std::optional<Sha256Stream> digest;
  if (expectedDigest != nullptr) digest.emplace();
  Sha256Stream* const hash = digest ? &*digest : nullptr;
  // The disguise header is passed over unread (only the data is the set's), unless the file's
  // digest needs it.
  if (hash != nullptr) {
    if (CopyPieceBytes(file.get(), record.headerSize, buffer, [hash](uint8_t* data, size_t len) {
          hash->Update(data, len);
          return true;
        }) != PieceCopy::Done)
      return exam;
  } else if (lseek(file.get(), record.headerSize, SEEK_SET) != record.headerSize) {
    return exam;
  }
  const int64_t rest = isLast ? embeddedExtra : 0;
  if (readAhead && sink && record.dataSize >= OverlapFromBytes &&
      ReadPieceAhead(file.get(), record, buffer, exam, sink, write, progress, hash)) {
    if (hash != nullptr && exam.mark == PieceMark::Normal)
      MatchDigest(file.get(), rest, buffer, *hash, *expectedDigest, exam);
    return exam;
  }
  uint16_t crc = Crc16Init;
  int64_t read = 0;
  const PieceCopy copy = CopyPieceBytes(file.get(), record.dataSize, buffer, [&](uint8_t* data, size_t len) {
    crc = Crc16Update(crc, data, len);
    if (hash != nullptr) hash->Update(data, len);
    if (sink) {
      if (!sink(data, len) || (write && !write(data, len))) {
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
  if (hash != nullptr && exam.mark == PieceMark::Normal)
    MatchDigest(file.get(), rest, buffer, *hash, *expectedDigest, exam);
  return exam;
}

PieceExam ExamineByDigest(const std::string& path, const PieceRecord& record, bool isLast, int64_t embeddedExtra,
                          std::vector<uint8_t>& buffer, const Sha256Digest& expected, const std::atomic<bool>* stop,
                          const PieceReadProgress& progress) {
  auto stopped = [stop] { return stop != nullptr && stop->load(std::memory_order_relaxed); };
  {
    PieceExam exam;
    const UniqueFd file = OpenPiece(path, record, isLast, embeddedExtra, {}, exam);
    exam.listed = true;
    if (!file.IsOpen()) return exam;
    if (record.dataSize >= OverlapFromBytes) posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // OpenPiece found the file of exactly this length: header, data and the embedded index.
    const int64_t length = *ExpectedPieceLength(record, isLast, embeddedExtra);
    Sha256Stream digest;
    int64_t at = 0;
    const PieceCopy copy = CopyPieceBytes(file.get(), length, buffer, [&](uint8_t* data, size_t len) {
      digest.Update(data, len);
      at += static_cast<int64_t>(len);
      if (progress) progress(std::clamp<int64_t>(at - record.headerSize, 0, record.dataSize));
      return !stopped();
    });
    if (stopped()) return exam;  // "×：", as a stopped read leaves any piece
    if (copy == PieceCopy::Done && digest.Final() == expected) {
      exam.mark = PieceMark::Normal;
      exam.read = record.dataSize;
      return exam;
    }
  }
  // The rare path: the data's CRC tells a damaged piece from one whose CRC still matches.
  PieceDataSink untilStopped;
  if (stop != nullptr) untilStopped = [&stopped](uint8_t*, size_t) { return !stopped(); };
  PieceExam exam = ExaminePiece(path, record, isLast, embeddedExtra, buffer, untilStopped, {}, {}, false, {}, &expected);
  exam.passed = 0;  // nothing was passed on: the sink only listens for the stop
  return exam;
}

PieceExam VerifyPieceInPlace(const std::string& path, const PieceRecord& record, bool isLast,
                             int64_t embeddedExtra, const FileId& notThis, UniqueFd& file,
                             const std::atomic<bool>& stop, const Sha256Digest* expectedDigest) {
  PieceExam exam;
  file = OpenPiece(path, record, isLast, embeddedExtra, notThis, exam);
  exam.listed = expectedDigest != nullptr;
  if (!file.IsOpen()) return exam;
  std::optional<Sha256Stream> digest;
  if (expectedDigest != nullptr) digest.emplace();
  auto hashed = [&](int64_t from, int64_t n) {
    return VisitMappedBytes(file.get(), from, n, MappedWindowBytes, [&](const uint8_t* data, size_t len) {
      digest->Update(data, len);
      return !stop.load(std::memory_order_relaxed);
    });
  };
  uint16_t crc = Crc16Init;
  const bool read = (!digest || hashed(0, record.headerSize)) &&
                    VisitMappedBytes(file.get(), record.headerSize, record.dataSize, MappedWindowBytes,
                                     [&](const uint8_t* data, size_t len) {
                                       // Both over a block while it is in the CPU's cache.
                                       for (size_t at = 0; at < len; at += PieceBlockBytes) {
                                         const size_t n = std::min(PieceBlockBytes, len - at);
                                         crc = Crc16Update(crc, data + at, n);
                                         if (digest) digest->Update(data + at, n);
                                       }
                                       return !stop.load(std::memory_order_relaxed);
                                     });
  if (read) {
    exam.read = record.dataSize;
    exam.mark = crc == record.dataCrc ? PieceMark::Normal : PieceMark::Crc;
    exam.provenBad = exam.mark == PieceMark::Crc;
  }
  if (exam.mark == PieceMark::Normal && digest) {
    // The index embedded in the last piece is part of the file the list describes.
    if (!hashed(int64_t{record.headerSize} + record.dataSize, isLast ? embeddedExtra : 0)) {
      exam.mark = PieceMark::Other;
    } else if (digest->Final() != *expectedDigest) {
      exam.mark = PieceMark::Crc;
      exam.provenBad = true;
      exam.digestMismatch = true;
    }
  }
  if (exam.mark != PieceMark::Normal) file.Reset();
  return exam;
}

PieceCopy UnscramblePieceBytes(int file, int64_t n, std::vector<uint8_t>& buffer, const PieceDataSink& unscramble,
                               const PieceDataSink& write) {
  auto inOrder = [&] {
    return CopyPieceBytes(file, n, buffer, [&](uint8_t* data, size_t len) { return unscramble(data, len) && write(data, len); });
  };
  if (n < OverlapFromBytes) return inOrder();
  try {
    if (buffer.size() < AheadBytes + 4096) buffer.resize(AheadBytes + 4096);
  } catch (const std::bad_alloc&) {
    return inOrder();
  }
  int64_t left = n;  // the reader's
  PieceCopy result = PieceCopy::Done;
  SlotStages stages;
  stages.fill = [&](StreamSlot& slot) {
    slot.len = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(slot.capacity)));
    slot.failed = !ReadAll(file, slot.bytes, slot.len) || !unscramble(slot.bytes, slot.len);
    left -= static_cast<int64_t>(slot.len);
    slot.last = slot.failed || left == 0;
  };
  stages.work = [&](StreamSlot& slot) {
    if (slot.failed) {
      result = PieceCopy::ReadFailed;
      return false;
    }
    for (size_t at = 0; at < slot.len; at += PieceBlockBytes) {
      if (!write(slot.bytes + at, std::min(PieceBlockBytes, slot.len - at))) {
        result = PieceCopy::WriteFailed;
        return false;
      }
    }
    return true;
  };
  if (!RunSlotPipeline(buffer.data(), buffer.size(), SlotBytes, stages)) return inOrder();
  return result;
}

PieceCopy AppendPieceBytes(int file, int64_t offset, int64_t n, int out, const OutputWriter& writer,
                           std::vector<uint8_t>& buffer, const std::function<void(size_t)>& wrote) {
  // Chunked writing keeps to its 1 MiB writes; otherwise a few MiB a call, so that the amount
  // still moves on through a large piece.
  const size_t chunk = writer.Chunked() ? size_t{1} << 20 : MappedWindowBytes;
  int64_t at = offset;
  const int64_t end = offset + n;
  while (at < end) {
    loff_t from = at;
    const ssize_t copied =
        copy_file_range(file, &from, out, nullptr, static_cast<size_t>(std::min<int64_t>(end - at, chunk)), 0);
    if (copied <= 0) {
      if (copied < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        NoteFailureCause(errno);
        return PieceCopy::WriteFailed;
      }
      break;  // not taken here, or cut short: the rest goes through memory, which tells why
    }
    at += copied;
    wrote(static_cast<size_t>(copied));
  }
  if (at == end) return PieceCopy::Done;
  if (lseek(file, at, SEEK_SET) != at) return PieceCopy::ReadFailed;
  return CopyPieceBytes(file, end - at, buffer, [&](uint8_t* data, size_t len) {
    if (!writer.Write(out, data, len)) return false;
    wrote(len);
    return true;
  });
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
  if (!gone && !useTrash) NoteFailureCause(errno);
  return gone ? DeleteResult::Deleted : DeleteResult::Failed;
}

}  // namespace plova
