/*
 * Turns an index's header, password record and piece records into little-endian bytes and sends
 * them to a stdio stream or a file. Two routes share the same field encoders: the Write functions
 * put one part at the stream's current position, so their caller has to call them in file order,
 * while EncodeKpxIndex builds a whole index in memory for WriteKpxIndexFile. The header steers
 * both routes, since its large and disguised forms decide which fields a piece record has and how
 * wide they are.
 */
#include "format/KpxWriter.h"

#include <algorithm>
#include <array>

namespace plova {

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Length and bytes both come from the clamped n, so they agree even after a cut: a text of 70000
// bytes is stored as length 65535 and its first 65535 bytes.
void PutText(std::vector<uint8_t>& out, const std::string& text) {
  size_t n = std::min<size_t>(text.size(), 0xFFFF);
  Put16(out, static_cast<uint16_t>(n));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

void Put64(std::vector<uint8_t>& out, uint64_t v) {
  for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Shared by WritePieceRecord and EncodeKpxIndex, so both lay out a record alike after its name: 6
// bytes normally, 10 in the large form, and 8 more when disguised.
void PutPieceFields(std::vector<uint8_t>& out, const PieceRecord& r, const KpxHeader& h) {
  if (h.large()) {
    Put64(out, static_cast<uint64_t>(r.dataSize));
  } else {
    Put32(out, static_cast<uint32_t>(r.dataSize));
  }
  Put16(out, r.dataCrc);
  if (h.disguised()) {
    Put32(out, static_cast<uint32_t>(r.headerIndex));
    Put32(out, static_cast<uint32_t>(r.headerSize));
  }
}

bool WriteAll(std::FILE* f, const std::vector<uint8_t>& bytes) {
  // An empty vector counts as written without a call to fwrite, as its data pointer may be null.
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

}  // namespace

int WriteKpxText(std::FILE* f, const std::string& text) {
  if (text.size() > 0xFFFF) return 1;
  std::vector<uint8_t> length;
  Put16(length, static_cast<uint16_t>(text.size()));
  if (!WriteAll(f, length)) return 1;
  // A return of 2 means the length is already in the stream without its full text, so the stream
  // no longer ends at a field boundary.
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) return 2;
  return 0;
}

std::vector<uint8_t> EncodeKpxHeader(const KpxHeader& h) {
  std::vector<uint8_t> out(h.magic.begin(), h.magic.end());
  out.reserve(h.EncodedSize());
  Put32(out, h.large() ? static_cast<uint32_t>(LargeSizeMarker) : static_cast<uint32_t>(h.sourceSize));
  Put32(out, h.sourceAttr);
  Put32(out, static_cast<uint32_t>(h.sourceTime));
  Put32(out, static_cast<uint32_t>(h.pieceCount));
  Put16(out, static_cast<uint16_t>(h.scramble));
  Put16(out, h.flags);
  if (h.large()) Put64(out, static_cast<uint64_t>(h.sourceSize));
  return out;
}

bool WriteKpxHeader(std::FILE* f, const KpxHeader& h) { return WriteAll(f, EncodeKpxHeader(h)); }

bool WritePieceRecord(std::FILE* f, const PieceRecord& r, const KpxHeader& h) {
  // Name and fields go out separately, so a false result can leave part of a record in the stream.
  if (WriteKpxText(f, r.pieceName) != 0) return false;
  std::vector<uint8_t> fields;
  PutPieceFields(fields, r, h);
  return WriteAll(f, fields);
}

bool WriteDigestRecord(std::FILE* f, const DigestRecord& r) {
  std::vector<uint8_t> out;
  Put16(out, r.passwordCrc);
  out.insert(out.end(), r.passwordDigest.begin(), r.passwordDigest.end());
  return WriteAll(f, out);
}

bool WriteSourceCrc(std::FILE* f, uint16_t crc) {
  std::vector<uint8_t> out;
  Put16(out, crc);
  return WriteAll(f, out);
}

std::vector<uint8_t> EncodeKpxIndex(const KpxIndex& index) {
  const KpxHeader& h = index.header;
  std::vector<uint8_t> out = EncodeKpxHeader(h);
  PutText(out, index.commentText);
  PutText(out, index.sourceName);
  if (h.disguised()) PutText(out, index.pluginName);
  if (h.passwordForm() == 1) {
    const LegacyPasswordRecord& legacy = index.password.legacy;
    Put16(out, legacy.maskedLength);
    out.push_back(legacy.maskStart);
    out.insert(out.end(), legacy.maskedPassword.begin(), legacy.maskedPassword.end());
  } else if (h.passwordForm() == 2) {
    Put16(out, index.password.digest.passwordCrc);
    out.insert(out.end(), index.password.digest.passwordDigest.begin(),
               index.password.digest.passwordDigest.end());
  }
  // The loop follows the vector and not the header's pieceCount; the two agree only if the caller
  // made them agree.
  for (const PieceRecord& r : index.pieces) {
    PutText(out, r.pieceName);
    PutPieceFields(out, r, h);
  }
  // A value outside the range, such as -1, leaves the trailer out, and the index then ends with
  // its last piece record.
  if (index.sourceCrc >= 0 && index.sourceCrc <= 0xFFFF) Put16(out, static_cast<uint16_t>(index.sourceCrc));
  return out;
}

bool WriteKpxIndexFile(const std::string& path, const KpxIndex& index) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool written = WriteAll(f, EncodeKpxIndex(index));
  // The file is closed even after a failed write, to release the handle, and the result counts
  // because buffered bytes may reach the file only here.
  bool closed = std::fclose(f) == 0;
  return written && closed;
}

}  // namespace plova
