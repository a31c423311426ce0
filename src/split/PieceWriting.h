#pragma once
// What the split and the re-split share to make a piece file: the one data buffer of a run, the
// walk over numbered subfolders, the picture in front of a disguised piece, and the piece's data
// streamed from the source block by block into a crash-safe output. A re-made piece comes out
// byte for byte as the split made it because both go through these.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "format/BlockWriter.h"
#include "format/PiecePlanning.h"
#include "format/Sha256List.h"

namespace plova {

class PieceKeystream;
class SafeOutput;

// The largest block a piece passes through memory in, so a run's memory does not grow with the
// piece size. A whole number of MiB keeps chunked writing on the same 1 MiB boundaries as one big
// write.
inline constexpr size_t PieceBlockSize = size_t{1} << 20;

// One page-aligned buffer of at most PieceBlockSize bytes, reused for every piece of a run.
class PieceBuffer {
 public:
  // Room for the blocks of pieces of up to largestPiece bytes. False when there is no memory.
  bool Allocate(int64_t largestPiece);
  void Release();
  uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t, Free> bytes_;
  size_t size_ = 0;
};

// A subfolder limit of 2^31 MByte (or pieces) already holds any source that can be split; the cap
// keeps the MiB product exact.
inline constexpr int64_t FolderLimitCap = int64_t{1} << 31;

// The subfolders pieces are spread over: each takes pieces while their total (bytes, or pieces)
// stays within the limit, and the first piece always opens the first one.
class SubfolderWalk {
 public:
  SubfolderWalk(int64_t limit, SubfolderNaming naming) : limit_(limit), naming_(naming) {}
  // The folder of the next piece, which adds `amount` to the fill: the subfolder's name and
  // whether the piece opens it.
  struct Step {
    std::string name;
    bool opens = false;
  };
  Step Next(int64_t amount);

 private:
  int64_t limit_;
  SubfolderNaming naming_;
  int64_t fill_ = 0;
  std::optional<int> number_;  // of the open subfolder; none before the first piece
};

// How streaming a piece's data went.
struct PieceDataResult {
  bool readOk = true;        // every byte of the piece came from the source
  bool writeFailed = false;  // a write to the piece failed: the piece was abandoned
  bool stopped = false;      // progress said to stop: the piece is not complete
  uint16_t dataCrc = 0;      // Crc16 of the bytes as stored (after the keystream)
};

// Streams dataSize bytes of source from offset on through buffer: each block is read, given to
// `raw` (as read, may be empty), run through keystream, taken into the CRC and written to the
// end of piece when piece is open. After a failed write the piece is abandoned and the data still
// goes on through the CRC, so that a caller can finish its record. `progress`, when given, is
// told after every block how many bytes of the piece are done, and stops the piece when it
// returns false. Stops at a failed read. The source is read at offsets (its own position is
// left alone), so that several pieces of one source can be streamed at once. A piece
// of more than one block is read on a thread of its own a few small slots ahead and written on
// another; raw, the keystream, the CRC and progress stay on the caller's thread, in source order,
// and the piece is touched by nothing else until the call returns. pieceDigest, when given, takes
// the bytes as stored, on the writing thread.
PieceDataResult StreamPieceData(int source, int64_t offset, PieceBuffer& buffer, int64_t dataSize,
                                PieceKeystream& keystream, SafeOutput& piece, const OutputWriter& writer,
                                const std::function<void(const uint8_t*, size_t)>& raw = {},
                                const std::function<bool(int64_t)>& progress = {},
                                Sha256Stream* pieceDigest = nullptr);

}  // namespace plova
