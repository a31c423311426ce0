#pragma once
// Sequential, bounds-checked reading of a KPX index. Every length read from the file is checked
// against the bytes the file still holds before anything is read or allocated, so a truncated or
// damaged index ends in an error with its field and offset, never in an over-read. The file is
// read through a small buffer: handing the reader a multi-gigabyte piece by mistake costs a few
// reads, not the whole file in memory.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/Kpx.h"
#include "platform/UniqueFd.h"

namespace plova {

enum class KpxError {
  None,
  CannotOpen,  // no such file, not a regular file, no permission
  NotIndex,    // the first bytes are not the "KPX" signature
  Truncated,   // the file ends inside a field
  Damaged,     // a field holds a value no writer produces (a length above the limits, a negative size)
};

// What went wrong, where. `reason` is in the program's language, field names stay the format's
// own; the front ends choose the user's message from `error`.
struct KpxFault {
  KpxError error = KpxError::None;
  std::string field;      // as the format names it: "commentText length", "pieceName", "dataSize"...
  std::optional<int> piece;  // 0-based piece record the field belongs to, none outside the records
  int64_t offset = 0;     // file offset where the field starts
  int64_t needed = 0;     // Truncated: bytes the field needs
  int64_t available = 0;  // Truncated: bytes the file still held at `offset`
  int64_t value = 0;      // Damaged: the value refused
  std::string reason;     // Damaged: why the value is refused
  int systemError = 0;    // CannotOpen: errno
};

// One line describing a fault in the program's language, e.g. "在位置57中斷：第2個分割檔案的
// pieceName需要9位元組，只剩3位元組". Empty for KpxError::None.
std::string DescribeKpxFault(const KpxFault& fault);

// The password record, as `PasswordForm` announces it.
struct KpxPasswordRecord {
  PasswordRecordKind kind = PasswordRecordKind::None;
  LegacyPasswordRecord legacy;
  DigestRecord digest;
};

// Legacy record: the length of the masked password that follows maskedLength and maskStart.
inline int LegacyPasswordLength(uint16_t maskedLength, uint8_t maskStart) {
  return (maskedLength ^ (maskStart * 0x0101)) & 0xFFFF;
}

// The fewest bytes a PieceRecord of header's form and kind takes: a one-byte name, dataSize
// (4 bytes, 8 in the large form), dataCrc, and for a disguised kind headerIndex and headerSize.
// Bounds what a count may reserve before the records are read.
inline int64_t SmallestPieceRecord(const KpxHeader& header) {
  return 2 + 1 + (header.large() ? 8 : 4) + 2 + (header.disguised() ? 4 + 4 : 0);
}

// True for a name that, joined to a folder, stays a file in that folder: no "/", no zero byte,
// not "." or "..", and not empty unless allowEmpty. Backslashes stay allowed: they are ordinary
// characters here and the second byte of many Big5 characters.
bool IsSafeStoredName(const std::string& name, bool allowEmpty);

// What the record readers refuse besides a file that ends too soon. The defaults are the format's
// own limits; a front end that has always taken more relaxes a rule and judges the value itself.
struct KpxReadRules {
  // A legacy record's password above this many bytes is Damaged (at "maskedLength").
  size_t maxPasswordBytes = MaxCommentBytes;
  // sourceName and pieceName must be safe names (IsSafeStoredName); an empty pieceName is Damaged
  // whatever this says.
  bool safeNames = true;
  // dataSize, headerIndex and headerSize below 0 are Damaged.
  bool nonNegativeSizes = true;
};

class KpxReader {
 public:
  KpxReader() = default;
  ~KpxReader();
  KpxReader(const KpxReader&) = delete;
  KpxReader& operator=(const KpxReader&) = delete;

  // Opens a regular file for reading (a folder, a device or a pipe is refused without blocking).
  // False with KpxError::CannotOpen when it cannot be opened.
  bool Open(const std::string& path);
  // Reads from a copy of the given bytes, for tests and fuzzing.
  void OpenMemory(const void* data, size_t size);
  void Close();
  bool IsOpen() const { return fd_.IsOpen() || memory_; }

  // Size of the file when it was opened, the read position, and what lies between them.
  int64_t Size() const { return size_; }
  int64_t Position() const { return pos_; }
  int64_t Remaining() const { return size_ - pos_; }

  // The first fault; once one is recorded every further read fails without touching it.
  bool ok() const { return fault_.error == KpxError::None; }
  KpxError error() const { return fault_.error; }
  const KpxFault& fault() const { return fault_; }

  // The 24-byte KpxHeader and, for a large-form kind, the 64-bit sourceSize after it. NotIndex
  // when the file does not begin with the magic (or holds fewer than 4 bytes), Truncated when it
  // does but ends within the header, CannotOpen (with systemError) when a read of it fails. Only
  // the large form's size is judged here (Damaged: a
  // 32-bit field other than -1, a size below 2^31, which today's form describes); the callers
  // show the other values before they refuse a count.
  bool ReadHeader(KpxHeader& header);

  // A KpxText of at most maxBytes bytes; a longer one is Damaged.
  bool ReadText(KpxText& text, size_t maxBytes, const char* field);
  // commentText (at most MaxCommentBytes).
  bool ReadCommentText(KpxText& text);
  // sourceName and pluginName: at most MaxNameBytes, a safe name (sourceName: as rules say),
  // empty allowed.
  bool ReadSourceName(KpxText& text, const KpxReadRules& rules = {});
  bool ReadPluginName(KpxText& text);

  // The password record the header's `PasswordForm` announces: a legacy record (masked password
  // of at most rules.maxPasswordBytes), a digest record, or nothing (record.kind None).
  bool ReadPasswordRecord(const KpxHeader& header, KpxPasswordRecord& record, const KpxReadRules& rules = {});

  // Damaged when `pieceCount` is negative or above MaxPieces; call before reserving records.
  bool CheckPieceCount(const KpxHeader& header);

  // The next PieceRecord in the form and kind of header (a disguised kind adds headerIndex and
  // headerSize, the large form has a 64-bit dataSize). Damaged when pieceName is empty or longer
  // than MaxNameBytes, in the large form when dataSize is below 1 or above MaxDataSize, and as
  // rules say when it is not a safe name or dataSize, headerIndex or headerSize is negative.
  bool ReadPieceRecord(PieceRecord& record, const KpxHeader& header, const KpxReadRules& rules = {});
  int piecesRead() const { return piecesRead_; }

  // Little-endian fields and raw bytes, with the bounds check and fault recording.
  bool ReadU8(uint8_t& value, const char* field);
  bool ReadU16(uint16_t& value, const char* field);
  bool ReadI32(int32_t& value, const char* field);
  bool ReadI64(int64_t& value, const char* field);
  bool ReadU32(uint32_t& value, const char* field);
  bool ReadBytes(void* dst, size_t n, const char* field);
  bool Skip(int64_t n, const char* field);

 private:
  bool Need(int64_t n, const char* field);
  bool Fetch(void* dst, size_t n);
  bool FailTruncated(const char* field, int64_t offset, int64_t needed, int64_t available);
  bool FailDamaged(const char* field, int64_t offset, int64_t value, std::string reason);
  bool RefillBuffer();

  UniqueFd fd_;  // read only: closed silently
  bool memory_ = false;
  std::vector<uint8_t> buffer_;  // file mode: a window of the file; memory mode: all of it
  size_t bufPos_ = 0;
  size_t bufLen_ = 0;
  int64_t size_ = 0;
  int64_t pos_ = 0;
  int piecesRead_ = 0;
  std::optional<int> currentPiece_;
  KpxFault fault_;
};

// The 2-byte SourceCrc at the reader's position; none when it cannot be read, and none without
// reading when skipCheck is set (the user turned the whole-file check off).
std::optional<SourceCrc> ReadSourceCrc(KpxReader& reader, bool skipCheck);

// How far a whole-index read got: the last part read completely.
enum class KpxStage {
  Nothing,
  Header,
  CommentText,
  SourceName,
  PluginName,
  PasswordRecord,
  Pieces,
  SourceChecksum  // the SourceCrc trailer
};

// Everything an index holds. After a fault the parts before `reached` (and the pieces read so
// far) are valid, so a front end can show what was read before the damage.
struct KpxIndex {
  KpxHeader header;
  KpxText commentText;
  KpxText sourceName;
  KpxText pluginName;  // disguised sets only
  KpxPasswordRecord password;
  std::vector<PieceRecord> pieces;
  std::optional<SourceCrc> sourceCrc;  // none when not read
  KpxStage reached = KpxStage::Nothing;
  KpxFault fault;

  bool ok() const { return fault.error == KpxError::None; }
};

// Reads what precedes the piece records: header, commentText, sourceName, pluginName (disguised
// sets) and the password record, into `index`, setting `index.reached` as it goes. The reader is
// then at the first PieceRecord. False on the first fault (also copied to `index.fault`).
bool ReadKpxPrologue(KpxReader& reader, KpxIndex& index);

// Reads a whole index from the start of a file (or of a reader's bytes), through SourceCrc.
// A missing SourceCrc counts as Truncated here, although the join engines only skip their
// whole-file check for it.
KpxIndex ReadKpxIndex(const std::string& path);
KpxIndex ReadKpxIndex(KpxReader& reader);

}  // namespace plova
