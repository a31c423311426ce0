#pragma once
// Index fixtures for the tests that read indexes: one place knows what each flags form carries
// (the plugin name of a disguised set, the password record the flags announce).
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "format/KpxReader.h"

namespace plova::test {

// count records named stem + ".000", stem + ".001", ...: dataSize firstSize + i, dataCrc
// 0x1000 + i, and in a disguised set headerIndex i % 3 and headerSize 50 + i.
inline std::vector<PieceRecord> FixturePieces(int count, const std::string& stem, int32_t firstSize,
                                              bool disguised) {
  std::vector<PieceRecord> pieces;
  for (int i = 0; i < count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, ".%03d", i);
    pieces.push_back({stem + number, firstSize + i, static_cast<uint16_t>(0x1000 + i), disguised ? i % 3 : 0,
                      disguised ? 50 + i : 0});
  }
  return pieces;
}

// An index in the flags form given over the records given: pieceCount and sourceSize follow the
// records, the texts are "a comment" and "source.bin", a disguised set names the plugin "PICS",
// a legacy record holds five masked bytes and a digest record the passwordCrc 0xBEEF.
inline KpxIndex FixtureIndex(uint16_t flags, std::vector<PieceRecord> pieces) {
  KpxIndex index;
  KpxHeader& h = index.header;
  h.flags = flags;
  h.pieceCount = static_cast<int32_t>(pieces.size());
  for (const PieceRecord& r : pieces) h.sourceSize += r.dataSize;
  index.commentText = "a comment";
  index.sourceName = "source.bin";
  if (h.disguised()) index.pluginName = "PICS";
  index.password.kind = h.passwordRecordKind();
  if (h.passwordRecordKind() == PasswordRecordKind::Legacy) {
    index.password.legacy.maskStart = 0x11;
    index.password.legacy.maskedLength = static_cast<uint16_t>(5 ^ (0x11 * 0x0101));
    index.password.legacy.maskedPassword = "xxxxx";
  }
  if (h.passwordRecordKind() == PasswordRecordKind::Digest) index.password.digest.passwordCrc = 0xBEEF;
  index.pieces = std::move(pieces);
  index.sourceCrc = 0x1234;
  return index;
}

// A set of three pieces in any flags form, with a Big5 comment and source name.
inline KpxIndex SampleIndex(uint16_t flags) {
  const bool disguised = IsDisguisedKind(flags & SetKindMask);
  KpxIndex index = FixtureIndex(flags, {{"movie.000", 300, 0x1234, disguised ? 4 : 0, disguised ? 2048 : 0},
                                        {"movie.001", 200, 0xFFFF, 0, disguised ? 77 : 0},
                                        {"movie.002", 7, 0x0000, disguised ? 11 : 0, disguised ? 1 : 0}});
  KpxHeader& h = index.header;
  h.sourceAttr = 0x21;
  h.sourceTime = 0x5A3B6C7D;
  h.scramble = (flags & KeyedFlag) ? 3 : 0;
  index.commentText = "\xA4\xA4\xA4\xE5 note";  // Big5 text
  index.sourceName = "movie.avi";
  if (h.passwordRecordKind() == PasswordRecordKind::Digest) {
    for (int i = 0; i < 16; ++i) index.password.digest.passwordDigest[i] = static_cast<uint8_t>(0xF0 + i);
  }
  index.sourceCrc = 0x6F91;
  return index;
}

// SampleIndex in the large form (flags naming a large kind): the first two pieces carry close to
// 2 GiB each, so that the sizes add up to a source of 2^31 bytes and more.
inline KpxIndex LargeSampleIndex(uint16_t flags) {
  KpxIndex index = SampleIndex(flags);
  index.pieces[0].dataSize = 2000000000;
  index.pieces[1].dataSize = MaxDataSize;
  index.header.sourceSize = 0;
  for (const PieceRecord& r : index.pieces) index.header.sourceSize += r.dataSize;
  return index;
}

}  // namespace plova::test
