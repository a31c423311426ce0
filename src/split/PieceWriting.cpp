#include "split/PieceWriting.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "format/Crc16.h"
#include "format/PieceKeystream.h"
#include "format/PiecePlanning.h"
#include "platform/FileUtil.h"
#include "platform/SafeFile.h"
#include "platform/StopAndJoin.h"
#include "plugin/KpgFile.h"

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

SubfolderWalk::SubfolderWalk(int64_t limit, int format)
    : limit_(limit), format_(format), fill_(limit), number_(format >= 3 && format <= 5 ? 0 : -1) {}

SubfolderWalk::Step SubfolderWalk::Next(int64_t amount) {
  Step step;
  fill_ += amount;
  // The fill starts at the limit, so the first piece overflows the "previous" folder.
  if (fill_ > limit_) {
    fill_ = amount;
    ++number_;
    step.opens = true;
  }
  step.number = number_;
  step.name = SubDirName(number_, format_);
  return step;
}

bool WritePiecePicture(SafeOutput& piece, const LoadedPlugin& plugin, int i, const OutputWriter& writer) {
  const uint8_t* picture = PluginEntryData(plugin, i);
  const int32_t size = PluginEntrySize(plugin, i);
  if (picture == nullptr || size < 0) return false;
  if (!writer.Write(piece.fd(), picture, static_cast<size_t>(size))) return false;
  piece.Wrote(static_cast<size_t>(size));
  return true;
}

namespace {

// One block of a piece's data as read: to `raw`, through the keystream, into the CRC and to the
// end of the piece when it is open (a failed write abandons the piece).
void PassBlock(uint8_t* bytes, size_t len, PieceKeystream& keystream, SafeOutput& piece,
               const OutputWriter& writer, const std::function<void(const uint8_t*, size_t)>& raw,
               uint16_t& crc, PieceDataResult& result) {
  if (raw) raw(bytes, len);
  keystream.Apply(bytes, len);
  crc = Crc16Update(crc, bytes, len);
  if (!piece.IsOpen()) return;
  if (writer.Write(piece.fd(), bytes, len)) {
    piece.Wrote(len);
  } else {
    piece.Abandon();
    result.writeFailed = true;
  }
}

// A piece of more than one block is read from the source on a thread of its own, a few small
// slots ahead of the keystream, the CRC and the write; the slots stay in the CPU's cache between
// the read and the write (slots of a whole block made the copies slower).
constexpr size_t AheadSlotBytes = size_t{128} << 10;
constexpr size_t AheadSlots = 4;
static_assert(AheadSlots * AheadSlotBytes <= PieceBlockSize, "the slots are one PieceBuffer");

// StreamPieceData's work with the reading on a thread: the same bytes, in order, to the same
// calls; progress still after every `block` bytes and at the end. False, having done nothing,
// when there is no memory for the slots.
bool StreamAhead(int source, size_t block, int64_t dataSize, PieceKeystream& keystream, SafeOutput& piece,
                 const OutputWriter& writer, const std::function<void(const uint8_t*, size_t)>& raw,
                 const std::function<void(int64_t)>& progress, PieceDataResult& result) {
  PieceBuffer memory;
  if (!memory.Allocate(AheadSlots * AheadSlotBytes)) return false;
  struct Slot {
    size_t len = 0;
    bool failed = false;  // the read after len bytes failed: the data ends there
  };
  Slot slots[AheadSlots];
  std::mutex mutex;
  std::condition_variable changed;
  size_t filled = 0, taken = 0;  // slots the reader has filled, the writer has taken back
  bool quit = false;             // the writer has stopped taking
  std::thread reader([&] {
    int64_t left = dataSize;
    for (size_t n = 0; left > 0; ++n) {
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return quit || n - taken < AheadSlots; });
        if (quit) return;
      }
      Slot& slot = slots[n % AheadSlots];
      uint8_t* const bytes = memory.data() + n % AheadSlots * AheadSlotBytes;
      slot.len = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(AheadSlotBytes)));
      slot.failed = !ReadAll(source, bytes, slot.len);
      left -= static_cast<int64_t>(slot.len);
      {
        const std::lock_guard lock(mutex);
        filled = n + 1;
      }
      changed.notify_all();
      if (slot.failed) return;
    }
  });
  // However the writing ends, the reader is stopped and waited for before the slots go.
  const StopAndJoin stopReader{mutex, changed, quit, reader};
  uint16_t crc = Crc16Init;
  int64_t done = 0;
  for (size_t n = 0; done < dataSize; ++n) {
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return filled > n; });
    }
    const Slot& slot = slots[n % AheadSlots];
    if (slot.failed) {
      result.readOk = false;
      break;
    }
    PassBlock(memory.data() + n % AheadSlots * AheadSlotBytes, slot.len, keystream, piece, writer, raw, crc,
              result);
    done += static_cast<int64_t>(slot.len);
    {
      const std::lock_guard lock(mutex);
      taken = n + 1;
    }
    changed.notify_all();
    if (progress && (done % static_cast<int64_t>(block) == 0 || done == dataSize)) progress(done);
  }
  result.dataCrc = crc;
  return true;
}

}  // namespace

PieceDataResult StreamPieceData(int source, PieceBuffer& buffer, int64_t dataSize, PieceKeystream& keystream,
                                SafeOutput& piece, const OutputWriter& writer,
                                const std::function<void(const uint8_t*, size_t)>& raw,
                                const std::function<void(int64_t)>& progress) {
  PieceDataResult result;
  if (buffer.size() == 0 && dataSize > 0) {
    result.readOk = false;
    return result;
  }
  if (dataSize > static_cast<int64_t>(buffer.size()) &&
      StreamAhead(source, buffer.size(), dataSize, keystream, piece, writer, raw, progress, result))
    return result;
  uint16_t crc = Crc16Init;
  for (int64_t left = dataSize; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
    if (!ReadAll(source, buffer.data(), n)) {
      result.readOk = false;
      break;
    }
    PassBlock(buffer.data(), n, keystream, piece, writer, raw, crc, result);
    left -= static_cast<int64_t>(n);
    if (progress) progress(dataSize - left);
  }
  result.dataCrc = crc;
  return result;
}

}  // namespace plova
