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
  if (h.setKind() == DisguisedSet) index.pluginName = "PICS";
  index.password.form = h.passwordForm() == 1 || h.passwordForm() == 2 ? h.passwordForm() : 0;
  if (h.passwordForm() == 1) {
    index.password.legacy.maskStart = 0x11;
    index.password.legacy.maskedLength = static_cast<uint16_t>(5 ^ (0x11 * 0x0101));
    index.password.legacy.maskedPassword = "xxxxx";
  }
  if (h.passwordForm() == 2) index.password.digest.passwordCrc = 0xBEEF;
  index.pieces = std::move(pieces);
  index.sourceCrc = 0x1234;
  return index;
}

}  // namespace plova::test
