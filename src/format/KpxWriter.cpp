/*
 * Encodes the parts of a KPX index as little-endian bytes, in the order and widths the reader
 * expects. Parts can be written one at a time to an open stream, or a whole KpxIndex can be built
 * in memory by EncodeKpxIndex and saved by WriteKpxIndexFile. Both ways share the header and piece
 * field encoders, so the two outputs agree. The header passed in decides the optional parts and
 * the width of the sizes, so the same header must be used throughout one index.
 */
#include "format/KpxWriter.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "format/LittleEndian.h"
#include "platform/FailureCause.h"

namespace plova {

namespace {

void PutText(std::vector<uint8_t>& out, const std::string& text) {
  // The 16-bit length can say no more than 65535, so longer text is cut there and the prefix still
  // matches the bytes that follow. WriteKpxText refuses such text instead.
  size_t n = std::min<size_t>(text.size(), 0xFFFF);
  AppendLe<uint16_t>(out, static_cast<uint16_t>(n));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// Field order and widths must mirror ReadPieceRecord: 6 bytes for a plain record, 10 in the large
// form, and 8 more when disguised.
void PutPieceFields(std::vector<uint8_t>& out, const PieceRecord& r, const KpxHeader& h) {
  if (h.large()) {
    AppendLe<uint64_t>(out, static_cast<uint64_t>(r.dataSize));
  } else {
    AppendLe<uint32_t>(out, static_cast<uint32_t>(r.dataSize));
  }
  AppendLe<uint16_t>(out, r.dataCrc);
  if (h.disguised()) {
    AppendLe<uint32_t>(out, static_cast<uint32_t>(r.headerIndex));
    AppendLe<uint32_t>(out, static_cast<uint32_t>(r.headerSize));
  }
}

// A write the stream cannot pass on notes its reason for the job's report.
bool WriteAll(std::FILE* f, const void* bytes, size_t n) {
  // Empty input succeeds without touching the stream, which lets an empty text be written as just
  // its length.
  if (n == 0 || std::fwrite(bytes, 1, n, f) == n) return true;
  NoteFailureCause(errno);
  return false;
}

bool WriteAll(std::FILE* f, const std::vector<uint8_t>& bytes) { return WriteAll(f, bytes.data(), bytes.size()); }

}  // namespace

KpxTextWrite WriteKpxText(std::FILE* f, const std::string& text) {
  // Decided before any output, so TooLong leaves the stream untouched; the two later failures may
  // leave part of the text behind.
  if (text.size() > 0xFFFF) return KpxTextWrite::TooLong;
  std::vector<uint8_t> length;
  AppendLe<uint16_t>(length, static_cast<uint16_t>(text.size()));
  if (!WriteAll(f, length)) return KpxTextWrite::LengthNotWritten;
  if (!WriteAll(f, text.data(), text.size())) return KpxTextWrite::BytesNotWritten;
  return KpxTextWrite::Done;
}

std::vector<uint8_t> EncodeKpxHeader(const KpxHeader& h) {
  std::vector<uint8_t> out(h.magic.begin(), h.magic.end());
  out.reserve(h.EncodedSize());
  // A size of 3 GiB does not fit a signed 32-bit field, so the large form stores the marker here
  // and the true size in 8 bytes after flags.
  AppendLe<uint32_t>(out, h.large() ? static_cast<uint32_t>(LargeSizeMarker) : static_cast<uint32_t>(h.sourceSize));
  AppendLe<uint32_t>(out, h.sourceAttr);
  AppendLe<uint32_t>(out, static_cast<uint32_t>(h.sourceTime));
  AppendLe<uint32_t>(out, static_cast<uint32_t>(h.pieceCount));
  AppendLe<uint16_t>(out, static_cast<uint16_t>(h.scramble));
  AppendLe<uint16_t>(out, h.flags);
  if (h.large()) AppendLe<uint64_t>(out, static_cast<uint64_t>(h.sourceSize));
  return out;
}

bool WriteKpxHeader(std::FILE* f, const KpxHeader& h) { return WriteAll(f, EncodeKpxHeader(h)); }

bool WritePieceRecord(std::FILE* f, const PieceRecord& r, const KpxHeader& h) {
  // The name goes out first, in a separate write, so a failure in the fields leaves an incomplete
  // record in the stream.
  if (WriteKpxText(f, r.pieceName) != KpxTextWrite::Done) return false;
  std::vector<uint8_t> fields;
  PutPieceFields(fields, r, h);
  return WriteAll(f, fields);
}

bool WriteDigestRecord(std::FILE* f, const DigestRecord& r) {
  std::vector<uint8_t> out;
  AppendLe<uint16_t>(out, r.passwordCrc);
  out.insert(out.end(), r.passwordDigest.begin(), r.passwordDigest.end());
  return WriteAll(f, out);
}

bool WriteSourceCrc(std::FILE* f, uint16_t crc) {
  std::vector<uint8_t> out;
  AppendLe<uint16_t>(out, crc);
  return WriteAll(f, out);
}

std::vector<uint8_t> EncodeKpxIndex(const KpxIndex& index) {
  const KpxHeader& h = index.header;
  std::vector<uint8_t> out = EncodeKpxHeader(h);
  PutText(out, index.commentText);
  PutText(out, index.sourceName);
  if (h.disguised()) PutText(out, index.pluginName);
  // The header, not index.password.kind, selects the record, and pieceCount is likewise written as
  // given. Callers must keep both in step with the data, or a reader will misplace what follows.
  if (h.passwordRecordKind() == PasswordRecordKind::Legacy) {
    const LegacyPasswordRecord& legacy = index.password.legacy;
    AppendLe<uint16_t>(out, legacy.maskedLength);
    out.push_back(legacy.maskStart);
    out.insert(out.end(), legacy.maskedPassword.begin(), legacy.maskedPassword.end());
  } else if (h.passwordRecordKind() == PasswordRecordKind::Digest) {
    AppendLe<uint16_t>(out, index.password.digest.passwordCrc);
    out.insert(out.end(), index.password.digest.passwordDigest.begin(),
               index.password.digest.passwordDigest.end());
  }
  for (const PieceRecord& r : index.pieces) {
    PutText(out, r.pieceName);
    PutPieceFields(out, r, h);
  }
  // Without a checksum the output ends after the last piece, which ReadKpxIndex reports as
  // Truncated.
  if (index.sourceCrc) AppendLe<uint16_t>(out, *index.sourceCrc);
  return out;
}

bool WriteKpxIndexFile(const std::string& path, const KpxIndex& index) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool written = WriteAll(f, EncodeKpxIndex(index));
  // Closed even after a failed write, to release the stream. fclose also flushes buffered bytes,
  // so a full disk may show only here; success needs both results.
  bool closed = std::fclose(f) == 0;
  return written && closed;
}

}  // namespace plova
