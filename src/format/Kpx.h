#pragma once
// The KPX index: the file that records everything needed to check and rebuild a split source.
// Layout (all little-endian, no padding): KpxHeader (24 bytes), commentText, sourceName,
// pluginName (disguised sets only), an optional password record, pieceCount PieceRecords,
// and the 2-byte SourceCrc.
#include <array>
#include <cstdint>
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

// The largest index a conforming writer can produce: header, the longest comment and names, the
// longest password record, MaxPieces records with the longest names, and the SourceCrc.
inline constexpr int64_t MaxKpxIndexBytes =
    24 + (2 + 1999) + (2 + 311) + (2 + 311) + (3 + 1999) + int64_t{10000} * (2 + 311 + 4 + 2 + 4 + 4) + 2;

// `flags` parts.
inline constexpr uint16_t SetKindMask = 0x001F;
inline constexpr uint16_t KeyedFlag = 0x0020;
inline constexpr uint16_t PasswordFormMask = 0xFF00;
inline constexpr uint16_t PasswordFormLegacy = 0x0100;
inline constexpr uint16_t PasswordFormDigest = 0x0200;

enum SetKind : int { PlainSet = 0, DisguisedSet = 1 };

struct KpxHeader {
  std::array<uint8_t, 4> magic = KpxMagic;
  int32_t sourceSize = 0;
  uint32_t sourceAttr = 0;
  int32_t sourceTime = -1;
  int32_t pieceCount = 0;
  int16_t scramble = 0;
  uint16_t flags = 0;

  int setKind() const { return flags & SetKindMask; }
  bool keyed() const { return (flags & KeyedFlag) != 0; }
  // 1 = legacy password record, 2 = digest record, anything else = none.
  int passwordForm() const { return (flags & PasswordFormMask) >> 8; }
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
  int32_t dataSize = 0;
  uint16_t dataCrc = 0;
  int32_t headerIndex = 0;  // disguised sets only
  int32_t headerSize = 0;   // disguised sets only
};

using SourceCrc = uint16_t;

// One planned piece: the generated part of its name (at most 5 letters or 4+ digits, without
// prefix and extension) and where its data and disguise header come from.
struct PieceEntry {
  std::string shortName;
  int32_t dataSize = 0;
  int32_t headerIndex = 0;
  int32_t headerSize = 0;
};

struct PieceTable {
  std::vector<PieceEntry> entries;  // at most MaxPieces
  int32_t largestDataSize = 0;

  void Clear() {
    entries.clear();
    largestDataSize = 0;
  }
};

}  // namespace plova
