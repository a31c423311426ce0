#pragma once
// One piece file at a time: the test that gives it its report mark (and, for a join, hands its
// data on in bounded blocks), the copy of a disguised piece's header, and its deletion.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/BlockWriter.h"
#include "format/Kpx.h"
#include "format/Sha256List.h"
#include "join/JoinTypes.h"
#include "platform/FileUtil.h"
#include "platform/UniqueFd.h"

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
  // not: nothing is known of it, so it is never deleted for it. Nor is a piece whose record gives
  // a negative size: that record is wrong, whatever the file holds.
  bool provenBad = false;
  bool writeFailed = false;  // the sink refused a block
  bool digestMismatch = false;  // read whole, CRC right, but not the SHA-256 expected
  bool listed = false;          // tested against an expected digest
  int64_t passed = 0;        // data bytes handed to the sink
  int64_t read = 0;          // data bytes read and checked into the CRC
  FileId file;               // the file opened, when it was a regular file
};

// The tests every job on a piece's file begins with, in this order: it cannot be opened for
// reading, or is not a regular file, or is the file notThis names: "×："; its length is 0 or
// unknown: "×："; its length is not ExpectedPieceLength: "△：". Returns the file, open at its
// start, when it passes them (exam says opened, its mark is still "×："); a closed one otherwise,
// with exam's mark.
UniqueFd OpenPiece(const std::string& path, const PieceRecord& record, bool isLast, int64_t embeddedExtra,
                   const FileId& notThis, PieceExam& exam);

// The per-piece test of a check and a join, rules in this order (the first that applies gives
// the mark): OpenPiece's; no buffer for a block: "×："; the file position cannot be moved past
// the headerSize bytes of a disguise header (never read, checked or written): "×："; the next
// dataSize bytes cannot be read: "×："; their Crc16 is not dataCrc: "▲："; else "○：". The data is
// read through buffer in blocks of at most PieceBlockBytes; with a sink every block goes to it
// after entering the CRC, so a piece whose mark is not "○：" may have passed bytes that the
// caller has to take back. A sink failure gives "×：" with writeFailed. progress, when given, is
// told after every block (and after the sink took it). With a sink, `write` (when given) takes
// every block the sink has taken, as the sink left it; its failure is the sink's. With readAhead
// a piece of 1 MiB or more is read by a thread of its own, a few blocks ahead of the sink, and
// written by another after it; sink and progress are still called on the caller's thread, in
// order, with the same blocks, and write in the same order on its thread. With expectedDigest the
// whole file (disguise header and embedded index included) is also hashed, beside the CRC on the
// thread that reads it, and a piece whose CRC matches but whose SHA-256 does not gets "▲："
// (digestMismatch, provenBad).
PieceExam ExaminePiece(const std::string& path, const PieceRecord& record, bool isLast, int64_t embeddedExtra,
                       std::vector<uint8_t>& buffer, const PieceDataSink& sink = {},
                       const FileId& notThis = {}, const PieceReadProgress& progress = {},
                       bool readAhead = false, const PieceDataSink& write = {},
                       const Sha256Digest* expectedDigest = nullptr);

// The check's test of a piece whose digest comes from a list that belongs to the set's index (its
// "# index:" line is that index's): the SHA-256 of the whole file decides alone when it matches,
// for that file is the one the split wrote, whose data's CRC the index holds; the CRC is not
// computed then. Any other piece (another digest, a read that fails) is examined again by
// ExaminePiece against expected, so that its mark and flags are exactly ExaminePiece's. stop, when
// given, ends the reading between blocks ("×："); progress is told the data bytes read so far.
PieceExam ExamineByDigest(const std::string& path, const PieceRecord& record, bool isLast, int64_t embeddedExtra,
                          std::vector<uint8_t>& buffer, const Sha256Digest& expected,
                          const std::atomic<bool>* stop = nullptr, const PieceReadProgress& progress = {});

// How a copy of a piece's bytes ended.
enum class PieceCopy { Done, NoBuffer, ReadFailed, WriteFailed };

// ExaminePiece's test of a piece checked ahead of its copy, without its data passing through
// memory: OpenPiece's tests, then the Crc16 of the dataSize bytes after headerSize taken where
// they lie in the page cache (a mapping, a window at a time). The piece's file is left open in
// `file` when the mark is "○：", for AppendPieceBytes. A true `stop` ends it with "×：". With
// expectedDigest the whole file is hashed there too, as ExaminePiece does.
PieceExam VerifyPieceInPlace(const std::string& path, const PieceRecord& record, bool isLast,
                             int64_t embeddedExtra, const FileId& notThis, UniqueFd& file,
                             const std::atomic<bool>& stop, const Sha256Digest* expectedDigest = nullptr);

// Hands the next n bytes of file, block by block as CopyPieceBytes reads them, first to unscramble
// and then to write. A piece of 1 MiB or more is read and unscrambled on a thread of its own,
// a few blocks ahead of write on the caller's thread (unscramble sees the blocks in order and
// touches nothing the caller uses until the call returns).
PieceCopy UnscramblePieceBytes(int file, int64_t n, std::vector<uint8_t>& buffer, const PieceDataSink& unscramble,
                               const PieceDataSink& write);

// Appends the n bytes of file from offset on to the end of out: copied by the kernel from file to
// file where the file systems take it (copy_file_range), else read and written through buffer.
// `wrote` is told after every chunk how many bytes it added. ReadFailed or WriteFailed after a
// failure (a full disk is always the write's); what was appended before it stays.
PieceCopy AppendPieceBytes(int file, int64_t offset, int64_t n, int out, const OutputWriter& writer,
                           std::vector<uint8_t>& buffer, const std::function<void(size_t)>& wrote);

// Reads the next n bytes of file through buffer, in blocks of at most PieceBlockBytes, and hands
// each to sink. NoBuffer when no block fits in memory, ReadFailed when the file ends first or a
// read fails, WriteFailed when sink refuses a block.
PieceCopy CopyPieceBytes(int file, int64_t n, std::vector<uint8_t>& buffer, const PieceDataSink& sink);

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
