#pragma once
// The KPX index: the file that records everything needed to check and rebuild a split source.
// Layout (all little-endian, no padding): KpxHeader (24 bytes), commentText, sourceName,
// pluginName (disguised sets only), an optional password record, pieceCount PieceRecords,
// and the 2-byte SourceCrc. The large form, for sources of 2^31 bytes and more, differs only in
// its sizes: the header's 32-bit sourceSize holds -1 and the real one follows the header as an
// int64, and every dataSize is an int64 (docs/kpx-format.md).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plova {

inline constexpr int MaxPieces = 10000;
inline constexpr size_t KpxHeaderSize = 24;
inline constexpr std::array<uint8_t, 4> KpxMagic = {'K', 'P', 'X', 0};

// Reader limits: texts a conforming writer keeps within these sizes; longer ones mark the
// index as damaged.
inline constexpr size_t MaxCommentBytes = 1999;
inline constexpr size_t MaxNameBytes = 311;

// Sources of this many bytes and more are described by the large form.
inline constexpr int64_t LargeSourceSize = int64_t{1} << 31;
// The most data one piece may carry, in either form: a piece stays below 2 GiB.
inline constexpr int64_t MaxDataSize = LargeSourceSize - 1;
// The large form: the header's 32-bit sourceSize holds this, and the size follows as an int64.
inline constexpr int32_t LargeSizeMarker = -1;
inline constexpr size_t LargeSizeBytes = 8;

// The largest index a conforming writer can produce (the large form's; today's is smaller):
// header and 64-bit size, the longest comment and names, the longest password record,
// MaxPieces records with the longest names and 64-bit sizes, and the SourceCrc. About 3.3 MB.
inline constexpr int64_t MaxKpxIndexBytes =
    24 + 8 + (2 + 1999) + (2 + 311) + (2 + 311) + (3 + 1999) + int64_t{10000} * (2 + 311 + 8 + 2 + 4 + 4) + 2;

// `flags` parts.
inline constexpr uint16_t SetKindMask = 0x001F;
inline constexpr uint16_t KeyedFlag = 0x0020;
inline constexpr uint16_t PasswordFormMask = 0xFF00;
inline constexpr uint16_t PasswordFormLegacy = 0x0100;
inline constexpr uint16_t PasswordFormDigest = 0x0200;

// `SetKind`: bit 0 says disguised (a piece file is a picture, then its data), bit 1 the large
// form. Readers made before the large form take only 0 and 1 and refuse the others as an
// unsupported version; kinds 4 to 31 are unknown to this one too.
enum SetKind : int { PlainSet = 0, DisguisedSet = 1, LargePlainSet = 2, LargeDisguisedSet = 3 };

constexpr bool IsKnownSetKind(int kind) { return kind >= PlainSet && kind <= LargeDisguisedSet; }
// Unknown kinds are neither, so the readers that list any kind treat them as plain sets of
// today's form, as they always have.
constexpr bool IsDisguisedKind(int kind) { return kind == DisguisedSet || kind == LargeDisguisedSet; }
constexpr bool IsLargeKind(int kind) { return kind == LargePlainSet || kind == LargeDisguisedSet; }
// The kinds a reader made before the large form accepts.
constexpr bool OlderReaderAccepts(int kind) { return kind == PlainSet || kind == DisguisedSet; }
// The kind a split writes: the large form exactly when today's cannot describe the source.
constexpr int SetKindFor(bool disguised, int64_t sourceSize) {
  return (disguised ? DisguisedSet : PlainSet) | (sourceSize >= LargeSourceSize ? LargePlainSet : PlainSet);
}

// The password record a `PasswordForm` announces: 1 a legacy record, 2 a digest record, any
// other value none.
enum class PasswordRecordKind { None, Legacy, Digest };

struct KpxHeader {
  std::array<uint8_t, 4> magic = KpxMagic;
  // The 64-bit size of the large form, or today's 32-bit field as read (sign-extended).
  int64_t sourceSize = 0;
  uint32_t sourceAttr = 0;
  int32_t sourceTime = -1;
  int32_t pieceCount = 0;
  int16_t scramble = 0;
  uint16_t flags = 0;

  int setKind() const { return flags & SetKindMask; }
  bool disguised() const { return IsDisguisedKind(setKind()); }
  bool large() const { return IsLargeKind(setKind()); }
  // The bytes the header takes in the file: 24, and the 64-bit size in the large form.
  size_t EncodedSize() const { return KpxHeaderSize + (large() ? LargeSizeBytes : 0); }
  bool keyed() const { return (flags & KeyedFlag) != 0; }
  // The raw `PasswordForm`, and the record it announces.
  int passwordForm() const { return (flags & PasswordFormMask) >> 8; }
  PasswordRecordKind passwordRecordKind() const {
    switch (passwordForm()) {
      case 1:
        return PasswordRecordKind::Legacy;
      case 2:
        return PasswordRecordKind::Digest;
      default:
        return PasswordRecordKind::None;
    }
  }
  bool hasMagic() const { return magic == KpxMagic; }
};

// A 16-bit length followed by that many bytes, no terminator.
using KpxText = std::string;

struct DigestRecord {
  uint16_t passwordCrc = 0;
  std::array<uint8_t, 16> passwordDigest{};
};

struct LegacyPasswordRecord {
  uint16_t maskedLength = 0;
  uint8_t maskStart = 0;
  std::string maskedPassword;  // still masked, as stored
};

struct PieceRecord {
  KpxText pieceName;
  int64_t dataSize = 0;  // int32 in today's form, int64 in the large one
  uint16_t dataCrc = 0;
  int32_t headerIndex = 0;  // disguised sets only
  int32_t headerSize = 0;   // disguised sets only
};

// The length a piece file must have: its headerSize (0 in a plain set, whose records carry none)
// and dataSize, and on the last piece embeddedExtra more. None when a size is negative: no file
// has that length.
inline std::optional<int64_t> ExpectedPieceLength(const PieceRecord& record, bool isLast,
                                                  int64_t embeddedExtra) {
  if (record.dataSize < 0 || record.headerSize < 0) return std::nullopt;
  return int64_t{record.headerSize} + record.dataSize + (isLast ? embeddedExtra : 0);
}

using SourceCrc = uint16_t;

// One planned piece: the generated part of its name (at most 5 letters or 4+ digits, without
// prefix and extension) and where its data and disguise header come from.
struct PieceEntry {
  std::string shortName;
  int64_t dataSize = 0;
  int32_t headerIndex = 0;
  int32_t headerSize = 0;
};

struct PieceTable {
  std::vector<PieceEntry> entries;  // at most MaxPieces
  int64_t largestDataSize = 0;

  void Clear() {
    entries.clear();
    largestDataSize = 0;
  }
};

}  // namespace plova
