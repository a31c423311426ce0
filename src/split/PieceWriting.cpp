#include "split/PieceWriting.h"

#include <algorithm>
#include <cstdlib>

#include "format/Crc16.h"
#include "format/PieceKeystream.h"
#include "format/PiecePlanning.h"
#include "platform/FileUtil.h"
#include "platform/SafeFile.h"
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

PieceDataResult StreamPieceData(int source, PieceBuffer& buffer, int64_t dataSize, PieceKeystream& keystream,
                                SafeOutput& piece, const OutputWriter& writer,
                                const std::function<void(const uint8_t*, size_t)>& raw,
                                const std::function<void(int64_t)>& progress) {
  PieceDataResult result;
  if (buffer.size() == 0 && dataSize > 0) {
    result.readOk = false;
    return result;
  }
  uint16_t crc = Crc16Init;
  for (int64_t left = dataSize; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
    if (!ReadAll(source, buffer.data(), n)) {
      result.readOk = false;
      break;
    }
    if (raw) raw(buffer.data(), n);
    keystream.Apply(buffer.data(), n);
    crc = Crc16Update(crc, buffer.data(), n);
    if (piece.IsOpen()) {
      if (writer.Write(piece.fd(), buffer.data(), n)) {
        piece.Wrote(n);
      } else {
        piece.Abandon();
        result.writeFailed = true;
      }
    }
    left -= static_cast<int64_t>(n);
    if (progress) progress(dataSize - left);
  }
  result.dataCrc = crc;
  return result;
}

}  // namespace plova
