/*
 * Decodes a KPX index from front to back, out of a file or a copy in memory, and turns the first
 * failure into a fault that can be shown as text. The typed reads go through ReadBytes, where Need
 * checks the count against the bytes left and Fetch copies from a buffer that RefillBuffer renews.
 * The layout has no field tags, so calls must follow the order ReadKpxIndex uses: header, texts,
 * password record, piece records, checksum. The header decides which optional parts are expected.
 * After a fault, reads keep failing until Open or OpenMemory starts afresh.
 */
#include "format/KpxReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "format/LittleEndian.h"
#include "platform/Catalogue.h"
#include "platform/FailureCause.h"
#include "platform/Paths.h"

namespace plova {

namespace {

// Large enough that an index is read in a few system calls, small enough to be irrelevant.
constexpr size_t ReadBufferSize = 64 * 1024;

constexpr char NotPlainName[] = N_("不是單純的檔名");
constexpr char NegativeValue[] = N_("%1，是負數");

// Pieces count from 0 in the fault but from 1 in the message, so piece 1 is shown as 2. A fault
// outside the records gives the bare field name.
std::string FieldWithPiece(const KpxFault& f) {
  return f.piece ? Tr("第%2個分割檔案的%1", f.field, *f.piece + 1) : f.field;
}

}  // namespace

std::string DescribeKpxFault(const KpxFault& f) {
  switch (f.error) {
    case KpxError::None:
      return "";
    case KpxError::CannotOpen:
      // systemError 0 stands for a path that opened but was refused as not being a regular file;
      // other values are errno codes.
      return Tr("無法開啟：%1", f.systemError ? ReasonText(f.systemError) : Tr("不是一般檔案"));
    case KpxError::NotIndex:
      return Tr("不是KPX檔案(沒有「KPX」標記)");
    case KpxError::Truncated:
      return Tr("在位置%1中斷：%2需要%3位元組，只剩%4位元組", f.offset, FieldWithPiece(f), f.needed, f.available);
    case KpxError::Damaged:
      return Tr("在位置%1損壞：%2：%3", f.offset, FieldWithPiece(f), f.reason);
  }
  // Each enumerator returns inside the switch, so this is reached only by a value outside the
  // enum.
  return "";
}

bool IsSafeStoredName(const std::string& name, bool allowEmpty) {
  // The empty name is settled by allowEmpty alone and never reaches IsSafeComponent.
  return name.empty() ? allowEmpty : IsSafeComponent(name);
}

KpxReader::~KpxReader() { Close(); }

bool KpxReader::Open(const std::string& path) {
  Close();
  // Close leaves the last fault in place so that it can still be read, hence the separate reset
  // here.
  fault_ = KpxFault{};
  // O_NONBLOCK so that a FIFO given by mistake cannot hang the open; it is refused below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.IsOpen()) {
    fault_.error = KpxError::CannotOpen;
    fault_.systemError = errno;
    return false;
  }
  // Zeroed so that the mode tested below is defined even when fstat fails.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fault_.error = KpxError::CannotOpen;
    fault_.systemError = S_ISDIR(st.st_mode) ? EISDIR : 0;
    return false;
  }
  // The member takes the descriptor only after the checks, so a refused path leaves the reader
  // closed.
  fd_ = std::move(fd);
  size_ = st.st_size;
  // A 500-byte file gets a 500-byte buffer, a larger one at most 64 KiB. An empty file gets an
  // empty buffer, and Need refuses any non-zero read before a refill is tried.
  buffer_.resize(static_cast<size_t>(std::min<int64_t>(size_, ReadBufferSize)));
  return true;
}

void KpxReader::OpenMemory(const void* data, size_t size) {
  Close();
  fault_ = KpxFault{};
  memory_ = true;
  const auto* bytes = static_cast<const uint8_t*>(data);
  buffer_.assign(bytes, bytes + size);
  // The whole input counts as already buffered, so the bytes left in the buffer always equal
  // Remaining() and neither read nor lseek is needed in this mode.
  bufLen_ = size;
  size_ = static_cast<int64_t>(size);
}

void KpxReader::Close() {
  fd_.Reset();
  memory_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
  bufPos_ = bufLen_ = 0;
  size_ = pos_ = 0;
  piecesRead_ = 0;
  currentPiece_.reset();
}

// Keeps the first fault: a later failure is usually a consequence of it and would hide the real
// place. The constant false lets callers write "return FailTruncated(...)".
bool KpxReader::FailTruncated(const char* field, int64_t offset, int64_t needed, int64_t available) {
  if (!ok()) return false;
  fault_.error = KpxError::Truncated;
  fault_.field = field;
  fault_.piece = currentPiece_;
  fault_.offset = offset;
  fault_.needed = needed;
  fault_.available = available;
  return false;
}

bool KpxReader::FailDamaged(const char* field, int64_t offset, int64_t value, std::string reason) {
  if (!ok()) return false;
  fault_.error = KpxError::Damaged;
  fault_.field = field;
  fault_.piece = currentPiece_;
  fault_.offset = offset;
  fault_.value = value;
  fault_.reason = std::move(reason);
  return false;
}

// The gate before bytes are consumed. n equal to Remaining() passes, so a zero-length read
// succeeds even at the end. A size_t too large for int64_t arrives here as a negative number and
// is refused.
bool KpxReader::Need(int64_t n, const char* field) {
  if (!ok()) return false;
  if (!IsOpen()) {
    fault_.error = KpxError::CannotOpen;
    return false;
  }
  if (n < 0 || n > Remaining()) return FailTruncated(field, pos_, n, Remaining());
  return true;
}

// Called only when the buffer is used up, so the descriptor stands exactly at pos_. Whatever was
// gathered before an error or end of file still counts; the failure shows on the next refill,
// which gets nothing.
bool KpxReader::RefillBuffer() {
  bufPos_ = bufLen_ = 0;
  while (bufLen_ < buffer_.size()) {
    ssize_t got = ::read(fd_.get(), buffer_.data() + bufLen_, buffer_.size() - bufLen_);
    // A signal interrupted the call before any data came; that is no read error, so try again.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bufLen_ += static_cast<size_t>(got);
    // Stops at the size recorded by Open, which saves a last read that would merely report end of
    // file.
    if (pos_ + static_cast<int64_t>(bufLen_) >= size_) break;
  }
  return bufLen_ > 0;
}

// Copies n bytes at the position into dst; Need() has checked them against the size. False
// when the file turned out shorter than it was (it shrank, or a read error).
bool KpxReader::Fetch(void* dst, size_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  while (done < n) {
    if (bufPos_ == bufLen_) {
      if (memory_ || !RefillBuffer()) return false;
    }
    size_t take = std::min(n - done, bufLen_ - bufPos_);
    std::memcpy(out + done, buffer_.data() + bufPos_, take);
    bufPos_ += take;
    done += take;
    // pos_ moves with each chunk, so after a failure it tells how many bytes did arrive.
    pos_ += static_cast<int64_t>(take);
  }
  return true;
}

bool KpxReader::ReadBytes(void* dst, size_t n, const char* field) {
  int64_t start = pos_;
  if (!Need(static_cast<int64_t>(n), field)) return false;
  // Need passed, yet the file gave less than its recorded size. If 8 bytes were wanted and 3 came,
  // the fault says 8 needed and 3 available, at the field's start.
  if (!Fetch(dst, n)) return FailTruncated(field, start, static_cast<int64_t>(n), pos_ - start);
  return true;
}

bool KpxReader::Skip(int64_t n, const char* field) {
  if (!Need(n, field)) return false;
  int64_t inBuffer = static_cast<int64_t>(bufLen_ - bufPos_);
  if (n <= inBuffer) {
    bufPos_ += static_cast<size_t>(n);
  } else {
    // The descriptor is ahead of pos_ by the unread buffered bytes, so the target must be
    // absolute; a relative seek by n would overshoot. The buffer is dropped afterwards because it
    // no longer matches the position.
    if (::lseek(fd_.get(), pos_ + n, SEEK_SET) < 0) return FailTruncated(field, pos_, n, 0);
    bufPos_ = bufLen_ = 0;
  }
  pos_ += n;
  return true;
}

bool KpxReader::ReadU8(uint8_t& value, const char* field) { return ReadBytes(&value, 1, field); }

bool KpxReader::ReadU16(uint16_t& value, const char* field) {
  uint8_t b[2];
  if (!ReadBytes(b, 2, field)) return false;
  value = LoadLe16(b);
  return true;
}

bool KpxReader::ReadU32(uint32_t& value, const char* field) {
  uint8_t b[4];
  if (!ReadBytes(b, 4, field)) return false;
  value = LoadLe32(b);
  return true;
}

bool KpxReader::ReadI32(int32_t& value, const char* field) {
  uint32_t u = 0;
  if (!ReadU32(u, field)) return false;
  // Keeps the bit pattern: FF FF FF FF in the file becomes -1, which the callers' checks for
  // negative values rely on.
  value = static_cast<int32_t>(u);
  return true;
}

bool KpxReader::ReadI64(int64_t& value, const char* field) {
  uint8_t b[8];
  if (!ReadBytes(b, 8, field)) return false;
  value = static_cast<int64_t>(LoadLe64(b));
  return true;
}

bool KpxReader::ReadHeader(KpxHeader& header) {
  if (!ok()) return false;
  // Need records the CannotOpen fault for a closed reader; the count of 0 asks for no bytes.
  if (!IsOpen()) return Need(0, "KpxHeader");
  int64_t start = pos_;
  uint8_t b[KpxHeaderSize];
  // Takes what a short file has instead of failing at once, so that the magic can be judged first.
  // Ten bytes that begin with the magic end as Truncated, needing 24 with 10 available; ten other
  // bytes end as NotIndex.
  size_t got = static_cast<size_t>(std::min<int64_t>(Remaining(), KpxHeaderSize));
  if (!Fetch(b, got)) {
    // The size said these bytes are there: a read failed, which says nothing of what they hold.
    fault_.error = KpxError::CannotOpen;
    fault_.systemError = errno != 0 ? errno : EIO;
    fault_.field = "KpxHeader";
    fault_.offset = start;
    return false;
  }
  if (got < KpxMagic.size() || !std::equal(KpxMagic.begin(), KpxMagic.end(), b)) {
    fault_.error = KpxError::NotIndex;
    fault_.field = "magic";
    fault_.offset = start;
    fault_.needed = KpxHeaderSize;
    fault_.available = static_cast<int64_t>(got);
    return false;
  }
  if (got < KpxHeaderSize) return FailTruncated("KpxHeader", start, KpxHeaderSize, static_cast<int64_t>(got));
  std::copy(b, b + 4, header.magic.begin());
  header.sourceSize = static_cast<int32_t>(LoadLe32(b + 4));
  header.sourceAttr = LoadLe32(b + 8);
  header.sourceTime = static_cast<int32_t>(LoadLe32(b + 12));
  header.pieceCount = static_cast<int32_t>(LoadLe32(b + 16));
  header.scramble = static_cast<int16_t>(LoadLe16(b + 20));
  header.flags = LoadLe16(b + 22);
  if (!header.large()) return true;
  // The -1 is for readers that ignore the kind: they refuse a negative size. The real size follows,
  // and only one that today's form cannot hold belongs there.
  if (header.sourceSize != LargeSizeMarker) {
    return FailDamaged("sourceSize", start + 4, header.sourceSize,
                       Tr("%1，大型格式在這裡記錄-1", header.sourceSize));
  }
  // Follows the 24 fixed bytes, so this is offset 24 when the header starts the file. The read
  // replaces the -1 in sourceSize with the real size.
  const int64_t at = pos_;
  if (!ReadI64(header.sourceSize, "sourceSize (64-bit)")) return false;
  if (header.sourceSize < LargeSourceSize) {
    return FailDamaged("sourceSize (64-bit)", at, header.sourceSize,
                       Tr("%1，小於2^31(應該是一般格式)", header.sourceSize));
  }
  return true;
}

bool KpxReader::ReadText(KpxText& text, size_t maxBytes, const char* field) {
  if (!ok()) return false;
  // The length gets its own name so that a fault says which part of the text it met.
  std::string lengthField = std::string(field) + " length";
  int64_t start = pos_;
  uint16_t length = 0;
  if (!ReadU16(length, lengthField.c_str())) return false;
  // Checked before the allocation, so a damaged length costs at most maxBytes of memory. With a
  // limit of 100, a length of 100 is read and 101 is refused.
  if (length > maxBytes) {
    return FailDamaged(lengthField.c_str(), start, length,
                       Tr("%1位元組，超過上限%2", length, maxBytes));
  }
  // text has its full length before its bytes are read, so its content means nothing when this
  // method returns false.
  text.assign(length, '\0');
  return ReadBytes(text.data(), length, field);
}

bool KpxReader::ReadCommentText(KpxText& text) { return ReadText(text, MaxCommentBytes, "commentText"); }

bool KpxReader::ReadSourceName(KpxText& text, const KpxReadRules& rules) {
  // Remembers the length field's offset; a refused name is reported there, not at its first
  // character.
  int64_t start = pos_;
  if (!ReadText(text, MaxNameBytes, "sourceName")) return false;
  if (rules.safeNames && !IsSafeStoredName(text, true))
    return FailDamaged("sourceName", start, 0, Tr(NotPlainName));
  return true;
}

bool KpxReader::ReadPluginName(KpxText& text) {
  int64_t start = pos_;
  if (!ReadText(text, MaxNameBytes, "pluginName")) return false;
  // Takes no rules: a front end that relaxes safeNames for other names still gets this check.
  if (!IsSafeStoredName(text, true)) return FailDamaged("pluginName", start, 0, Tr(NotPlainName));
  return true;
}

bool KpxReader::ReadPasswordRecord(const KpxHeader& header, KpxPasswordRecord& record,
                                   const KpxReadRules& rules) {
  record = KpxPasswordRecord{};
  if (!ok()) return false;
  switch (header.passwordRecordKind()) {
    case PasswordRecordKind::Legacy: {
      LegacyPasswordRecord& legacy = record.legacy;
      if (!ReadU16(legacy.maskedLength, "maskedLength") || !ReadU8(legacy.maskStart, "maskStart"))
        return false;
      // The mask byte is repeated in both halves and XORed away: maskStart 0x12 gives 0x1212, and
      // maskedLength 0x121A then yields 8.
      int length = LegacyPasswordLength(legacy.maskedLength, legacy.maskStart);
      if (static_cast<size_t>(length) > rules.maxPasswordBytes) {
        // Both fields, 2 + 1 bytes, are already consumed, so pos_ - 3 points back at maskedLength.
        return FailDamaged("maskedLength", pos_ - 3, length,
                           Tr("密碼有%1位元組，超過上限%2", length, rules.maxPasswordBytes));
      }
      legacy.maskedPassword.assign(static_cast<size_t>(length), '\0');
      if (!ReadBytes(legacy.maskedPassword.data(), legacy.maskedPassword.size(), "maskedPassword"))
        return false;
      // Set after the last byte is in, so a record cut short keeps kind None even though some of
      // its fields are filled.
      record.kind = PasswordRecordKind::Legacy;
      return true;
    }
    case PasswordRecordKind::Digest:
      if (!ReadU16(record.digest.passwordCrc, "passwordCrc") ||
          !ReadBytes(record.digest.passwordDigest.data(), record.digest.passwordDigest.size(),
                     "passwordDigest")) {
        return false;
      }
      record.kind = PasswordRecordKind::Digest;
      return true;
    case PasswordRecordKind::None:
      break;
  }
  return true;
}

bool KpxReader::CheckPieceCount(const KpxHeader& header) {
  if (!ok()) return false;
  std::string count = std::to_string(header.pieceCount);
  // 16 is the offset of pieceCount within the header, which is taken to start at the beginning of
  // the file.
  if (header.pieceCount < 0) return FailDamaged("pieceCount", 16, header.pieceCount, Tr(NegativeValue, count));
  if (header.pieceCount > MaxPieces) {
    return FailDamaged("pieceCount", 16, header.pieceCount, Tr("%1，超過%2", count, MaxPieces));
  }
  return true;
}

bool KpxReader::ReadPieceRecord(PieceRecord& record, const KpxHeader& header, const KpxReadRules& rules) {
  if (!ok()) return false;
  const bool disguised = header.disguised();
  // Tags any fault raised below with this record's index. The lambda gives the many early returns
  // one common exit, where the tag is cleared again; otherwise a fault in the checksum after the
  // records would be blamed on a piece.
  currentPiece_ = piecesRead_;
  bool good = [&] {
    int64_t start = pos_;
    if (!ReadText(record.pieceName, MaxNameBytes, "pieceName")) return false;
    if (record.pieceName.empty()) return FailDamaged("pieceName", start, 0, Tr("是空的"));
    if (rules.safeNames && !IsSafeStoredName(record.pieceName, false)) {
      return FailDamaged("pieceName", start, static_cast<int64_t>(record.pieceName.size()),
                         Tr(NotPlainName));
    }
    auto readSize = [&](int32_t& v, const char* field) {
      int64_t at = pos_;
      if (!ReadI32(v, field)) return false;
      // FailDamaged returns false, so the last operand both records the fault and makes the result
      // false. With the rule off, a negative value is passed on to the caller.
      return v >= 0 || !rules.nonNegativeSizes || FailDamaged(field, at, v, Tr(NegativeValue, v));
    };
    if (header.large()) {
      const int64_t at = pos_;
      if (!ReadI64(record.dataSize, "dataSize")) return false;
      // Every piece of a large set carries data, and no piece reaches 2 GiB.
      if (record.dataSize < 1 || record.dataSize > MaxDataSize) {
        return FailDamaged("dataSize", at, record.dataSize,
                           Tr("%1，不在1 .. 2^31 - 1之間", record.dataSize));
      }
    } else {
      int32_t dataSize = 0;
      if (!readSize(dataSize, "dataSize")) return false;
      record.dataSize = dataSize;
    }
    if (!ReadU16(record.dataCrc, "dataCrc")) return false;
    // Cleared so that a record object used again does not keep values from a disguised set.
    record.headerIndex = record.headerSize = 0;
    if (disguised &&
        (!readSize(record.headerIndex, "headerIndex") || !readSize(record.headerSize, "headerSize"))) {
      return false;
    }
    return true;
  }();
  currentPiece_.reset();
  if (good) ++piecesRead_;
  return good;
}

std::optional<SourceCrc> ReadSourceCrc(KpxReader& reader, bool skipCheck) {
  // None without a fault and without moving the reader; in the failed read below, none comes with
  // a fault. Callers tell the two apart by reader.ok().
  if (skipCheck) return std::nullopt;
  uint16_t crc = 0;
  if (!reader.ReadU16(crc, "SourceCrc")) return std::nullopt;
  return crc;
}

bool ReadKpxPrologue(KpxReader& reader, KpxIndex& index) {
  // Advances the stage only on success. The && chain stops at the first failure, so reached stays
  // at the last complete part.
  auto step = [&](bool good, KpxStage stage) {
    if (good) index.reached = stage;
    return good;
  };
  bool good =
      step(reader.ReadHeader(index.header), KpxStage::Header) &&
      step(reader.ReadCommentText(index.commentText), KpxStage::CommentText) &&
      step(reader.ReadSourceName(index.sourceName), KpxStage::SourceName) &&
      step(!index.header.disguised() || reader.ReadPluginName(index.pluginName), KpxStage::PluginName) &&
      step(reader.ReadPasswordRecord(index.header, index.password), KpxStage::PasswordRecord);
  index.fault = reader.fault();
  return good;
}

KpxIndex ReadKpxIndex(KpxReader& reader) {
  KpxIndex index;
  if (!ReadKpxPrologue(reader, index)) return index;
  // Must come before the reserve below: a negative count converted to size_t would become an
  // enormous request.
  if (!reader.CheckPieceCount(index.header)) {
    index.fault = reader.fault();
    return index;
  }
  // Reserve no more records than the bytes left could hold, whatever the count says.
  const int64_t smallestRecord = SmallestPieceRecord(index.header);
  // A plain record takes at least 2 + 1 + 4 + 2 = 9 bytes, so a count of 1000 with 90 bytes left
  // reserves room for 10.
  index.pieces.reserve(
      static_cast<size_t>(std::min<int64_t>(index.header.pieceCount, reader.Remaining() / smallestRecord)));
  for (int i = 0; i < index.header.pieceCount; ++i) {
    PieceRecord record;
    if (!reader.ReadPieceRecord(record, index.header)) {
      // The records already stored stay in the index; reached remains at PasswordRecord because
      // the list is incomplete.
      index.fault = reader.fault();
      return index;
    }
    index.pieces.push_back(std::move(record));
  }
  index.reached = KpxStage::Pieces;
  index.sourceCrc = ReadSourceCrc(reader, false);
  if (index.sourceCrc) index.reached = KpxStage::SourceChecksum;
  index.fault = reader.fault();
  return index;
}

KpxIndex ReadKpxIndex(const std::string& path) {
  KpxReader reader;
  if (!reader.Open(path)) {
    KpxIndex index;
    index.fault = reader.fault();
    return index;
  }
  return ReadKpxIndex(reader);
}

}  // namespace plova
