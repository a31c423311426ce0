#include "split/PieceWriting.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "format/Crc16.h"
#include "format/PieceKeystream.h"
#include "format/PiecePlanning.h"
#include "platform/FailureCause.h"
#include "platform/FileUtil.h"
#include "platform/SafeFile.h"
#include "platform/SlotPipeline.h"

namespace plova {

namespace {

// The kernel copies between the page cache and the buffer several times faster when the buffer
// is page-aligned as well (malloc's large blocks start 16 bytes into a page).
constexpr size_t kPageAlign = 4096;
constexpr size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void PieceBuffer::Free::operator()(uint8_t* p) const { std::free(p); }

bool PieceBuffer::Allocate(int64_t largestPiece) {
  size_ = static_cast<size_t>(std::clamp<int64_t>(largestPiece, 1, static_cast<int64_t>(PieceBlockSize)));
  bytes_.reset(static_cast<uint8_t*>(std::aligned_alloc(kPageAlign, RoundUp(size_, kPageAlign))));
  if (!bytes_) size_ = 0;
  return bytes_ != nullptr;
}

void PieceBuffer::Release() {
  bytes_.reset();
  size_ = 0;
}

SubfolderWalk::Step SubfolderWalk::Next(int64_t amount) {
  Step step;
  fill_ += amount;
  if (!number_ || fill_ > limit_) {
    fill_ = amount;
    number_ = number_ ? *number_ + 1 : FirstSubfolderNumber(naming_);
    step.opens = true;
  }
  step.name = SubDirName(*number_, naming_);
  return step;
}

namespace {

// One block of a piece's data as read: to `raw`, through the keystream and into the CRC.
void TakeBlock(uint8_t* bytes, size_t len, PieceKeystream& keystream,
               const std::function<void(const uint8_t*, size_t)>& raw, uint16_t& crc) {
  if (raw) raw(bytes, len);
  keystream.Apply(bytes, len);
  crc = Crc16Update(crc, bytes, len);
}

// ... then to the end of the piece while it is open: a failed write abandons the piece.
void WriteBlock(const uint8_t* bytes, size_t len, SafeOutput& piece, const OutputWriter& writer,
                PieceDataResult& result, Sha256Stream* pieceDigest) {
  if (pieceDigest != nullptr) pieceDigest->Update(bytes, len);
  if (!piece.IsOpen()) return;
  if (writer.Write(piece.fd(), bytes, len)) {
    piece.Wrote(len);
  } else {
    piece.Abandon();
    result.writeFailed = true;
  }
}

// A piece of more than one block goes through three stages at once: read from the source on a
// thread of its own, the keystream and the CRC on the caller's thread, written on another thread.
// The slots are small enough to stay in the CPU's caches between the stages (slots of a whole
// block made the copies slower).
constexpr size_t StageSlotBytes = size_t{128} << 10;

// StreamPieceData's work in those stages: the same bytes, in order, to the same calls; progress
// still after every buffer's worth of bytes and at the end. False, having done nothing, when there is no
// memory or thread for them.
bool StreamInStages(int source, int64_t offset, PieceBuffer& buffer, int64_t dataSize, PieceKeystream& keystream,
                    SafeOutput& piece, const OutputWriter& writer,
                    const std::function<void(const uint8_t*, size_t)>& raw,
                    const std::function<bool(int64_t)>& progress, Sha256Stream* pieceDigest,
                    PieceDataResult& result) {
  int64_t left = dataSize;  // the filler's
  uint16_t crc = Crc16Init;
  int64_t done = 0;
  SlotStages stages;
  stages.fill = [&](StreamSlot& slot) {
    slot.len = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(slot.capacity)));
    errno = 0;  // a source cut short gives no reason
    slot.failed = !ReadAllAt(source, slot.bytes, slot.len, offset + (dataSize - left));
    if (slot.failed) NoteFailureCause(errno);
    left -= static_cast<int64_t>(slot.len);
    slot.last = slot.failed || left == 0;
  };
  stages.work = [&](StreamSlot& slot) {
    if (slot.failed) {
      result.readOk = false;
      return false;
    }
    TakeBlock(slot.bytes, slot.len, keystream, raw, crc);
    done += static_cast<int64_t>(slot.len);
    if (progress && (done % static_cast<int64_t>(buffer.size()) == 0 || done == dataSize) && !progress(done)) {
      result.stopped = true;
      return false;
    }
    return true;
  };
  // Only the finishing thread touches the piece (and its digest) until the stages are over.
  if (piece.IsOpen() || pieceDigest != nullptr) {
    stages.finish = [&](StreamSlot& slot) { WriteBlock(slot.bytes, slot.len, piece, writer, result, pieceDigest); };
  }
  if (!RunSlotPipeline(buffer.data(), buffer.size(), StageSlotBytes, stages)) return false;
  result.dataCrc = crc;
  return true;
}

}  // namespace

PieceDataResult StreamPieceData(int source, int64_t offset, PieceBuffer& buffer, int64_t dataSize,
                                PieceKeystream& keystream, SafeOutput& piece, const OutputWriter& writer,
                                const std::function<void(const uint8_t*, size_t)>& raw,
                                const std::function<bool(int64_t)>& progress, Sha256Stream* pieceDigest) {
  PieceDataResult result;
  if (buffer.size() == 0 && dataSize > 0) {
    result.readOk = false;
    return result;
  }
  if (dataSize > static_cast<int64_t>(buffer.size()) &&
      StreamInStages(source, offset, buffer, dataSize, keystream, piece, writer, raw, progress, pieceDigest, result))
    return result;
  uint16_t crc = Crc16Init;
  for (int64_t left = dataSize; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
    errno = 0;
    if (!ReadAllAt(source, buffer.data(), n, offset + (dataSize - left))) {
      NoteFailureCause(errno);
      result.readOk = false;
      break;
    }
    TakeBlock(buffer.data(), n, keystream, raw, crc);
    WriteBlock(buffer.data(), n, piece, writer, result, pieceDigest);
    left -= static_cast<int64_t>(n);
    if (progress && !progress(dataSize - left)) {
      result.stopped = true;
      break;
    }
  }
  result.dataCrc = crc;
  return result;
}

}  // namespace plova
