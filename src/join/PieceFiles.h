#pragma once
// One piece file at a time: the test that gives it its report mark (and, for a join, hands its
// data on in bounded blocks), and its deletion.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/Kpx.h"
#include "join/JoinTypes.h"
#include "platform/FileUtil.h"

namespace plova {

// Largest block a piece is read in: memory stays bounded whatever the piece size, and a block
// small enough to stay in the CPU's cache between the read, the CRC and the write keeps the
// copies near memory speed (larger reads measured two to three times slower).
inline constexpr size_t PieceBlockBytes = 64 << 10;

// Receives a piece's data, block after block, as stored (already checked into the CRC); may
// change the bytes in place. False ends the piece as not written.
using PieceDataSink = std::function<bool(uint8_t* data, size_t len)>;

// Told after every block read how many of the piece's data bytes have been read so far.
using PieceReadProgress = std::function<void(int64_t bytesRead)>;

struct PieceExam {
  PieceMark mark = PieceMark::Other;
  bool opened = false;  // the file could be opened for reading
  // The piece is shown to be bad by what was read of it: it is empty or of the wrong length, or
  // it was read whole and its data does not match. A piece that could not be opened or read is
  // not: nothing is known of it, so it is never deleted for it.
  bool provenBad = false;
  bool writeFailed = false;  // the sink refused a block
  int64_t passed = 0;        // data bytes handed to the sink
};

// The per-piece test, rules in this order (the first that applies gives the mark): cannot be
// opened for reading, or is not a regular file, or is the file notThis names: "×："; length 0
// or unknown: "×："; not the last piece and length != dataSize, or the last and length !=
// dataSize + embeddedExtra: "△："; dataSize negative or no buffer for a block: "×："; the first
// dataSize bytes cannot be read: "×："; their Crc16 is not dataCrc: "▲："; else "○：". The data
// is read through buffer in blocks of at most PieceBlockBytes; with a sink every block goes to it
// after entering the CRC, so a piece whose mark is not "○：" may have passed bytes that the
// caller has to take back. A sink failure gives "×：" with writeFailed. progress, when given, is
// told after every block (and after the sink took it).
PieceExam ExaminePiece(const std::string& path, const PieceRecord& record, bool isLast, int64_t embeddedExtra,
                       std::vector<uint8_t>& buffer, const PieceDataSink& sink = {},
                       const FileId& notThis = {}, const PieceReadProgress& progress = {});

// How a piece's delete ended; the values are fixed.
enum class DeleteResult {
  Deleted = 0,
  Missing = 1,  // nothing exists at the path
  Failed = 2,   // it could not be deleted, or is not a regular file: it is still there
};

// Deletes one piece. Only a regular file is deleted (a link is never followed to its target, and
// neither a link nor a folder is removed). With useTrash an existing regular file goes to the
// trash through MoveToRecycleBin instead, and a failed move is Failed like a failed delete.
DeleteResult DeletePiece(const std::string& path, bool useTrash);

// Moves the file at path into the desktop's trash. False when it could not be moved.
bool MoveToRecycleBin(const std::string& path);

}  // namespace plova
