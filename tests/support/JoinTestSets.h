#pragma once
// Sets made by the tests themselves: pieces and a KPX index written the way a split writes
// them (seeded stream, scrambled data, data CRCs over the stored bytes, SourceCrc of the source),
// with every knob a test needs to make a piece or the index wrong on purpose.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/Crc16.h"
#include "format/EmbeddedIndex.h"
#include "format/Keystream.h"
#include "format/KpxReader.h"
#include "format/KpxWriter.h"
#include "format/Md5.h"
#include "format/Password.h"
#include "format/PiecePlanning.h"
#include "format/SetRandom.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace plova::test {

struct SetRecipe {
  std::vector<uint8_t> source;
  std::vector<int32_t> sizes;  // piece sizes, adding up to the source's size
  int16_t scramble = 0;        // 0 .. 3
  std::string password;        // digest record when not empty
  std::string legacyPassword;  // legacy record when not empty (and no password)
  std::string sourceName = "source.bin";
  std::string comment = "comment";
  std::vector<std::string> names;  // piece names; default "p.000", "p.001", ...
  uint32_t sourceAttr = 0x20;
  int32_t sourceTime = -1;
  uint16_t setKind = 0;
  // Disguised sets (setKind 1 or 3): the plugin's name and each piece's disguise header, written in
  // front of its data; headerIndexes default to 0, 1, 2, ...
  std::string pluginName = "flowers";
  std::vector<std::vector<uint8_t>> headers;
  std::vector<int32_t> headerIndexes;
  bool embed = false;  // index into the last piece
  std::string indexName = "set.kpx";
};

struct MadeSet {
  std::string indexPath;                     // the index file, or the last piece when embedded
  std::vector<std::string> piecePaths;       // where each piece was written
  std::vector<std::vector<uint8_t>> stored;  // each piece's stored data bytes (after its header)
  KpxIndex index;
};

inline std::string PieceName(size_t i) {
  char name[32];  // room for any size_t
  std::snprintf(name, sizeof name, "p.%03zu", i);
  return name;
}

// Writes the pieces into folder and the index beside them (or embedded into the last piece).
inline MadeSet MakeSet(const std::string& folder, const SetRecipe& recipe) {
  MadeSet set;
  KpxIndex& index = set.index;
  KpxHeader& h = index.header;
  h.sourceSize = static_cast<int32_t>(recipe.source.size());
  h.sourceAttr = recipe.sourceAttr;
  h.sourceTime = recipe.sourceTime;
  h.pieceCount = static_cast<int32_t>(recipe.sizes.size());
  h.scramble = recipe.scramble;
  h.flags = recipe.setKind;
  if (recipe.scramble != 0 || !recipe.password.empty()) h.flags |= KeyedFlag;
  index.commentText = recipe.comment;
  index.sourceName = recipe.sourceName;
  const bool disguised = IsDisguisedKind(recipe.setKind);
  if (disguised) index.pluginName = recipe.pluginName;
  uint16_t passwordKey = 0;
  if (!recipe.password.empty()) {
    h.flags |= PasswordFormDigest;
    const std::string bytes = PasswordBytes(DecodeHexPassword(recipe.password));
    index.password.kind = PasswordRecordKind::Digest;
    index.password.digest.passwordCrc = Crc16(bytes.data(), bytes.size());
    index.password.digest.passwordDigest = Md5Digest(static_cast<int64_t>(bytes.size()), bytes.data());
    passwordKey = FoldPasswordKey(index.password.digest.passwordCrc, bytes, h.keyed());
  } else if (!recipe.legacyPassword.empty()) {
    h.flags |= PasswordFormLegacy;
    index.password.kind = PasswordRecordKind::Legacy;
    const uint8_t start = 0x5A;
    std::string masked = recipe.legacyPassword;
    RuntimeRandom unused(1);
    MaskPassword(reinterpret_cast<uint8_t*>(masked.data()), masked.size(), start, unused);
    index.password.legacy.maskStart = start;
    index.password.legacy.maskedLength = static_cast<uint16_t>(masked.size() ^ (start * 0x0101));
    index.password.legacy.maskedPassword = masked;
  }
  SetRandom rng;
  SeedSetStream(rng, h, recipe.sourceName, passwordKey);
  size_t at = 0;
  for (size_t i = 0; i < recipe.sizes.size(); ++i) {
    const size_t n = static_cast<size_t>(recipe.sizes[i]);
    std::vector<uint8_t> data(recipe.source.begin() + static_cast<std::ptrdiff_t>(at),
                              recipe.source.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    if (recipe.scramble != 0)
      ScrambleStream(data.data(), data.size(), recipe.scramble - 1, static_cast<uint8_t>(h.pieceCount), rng);
    PieceRecord record;
    record.pieceName = i < recipe.names.size() ? recipe.names[i] : PieceName(i);
    record.dataSize = static_cast<int32_t>(n);
    record.dataCrc = Crc16(data.data(), data.size());
    std::vector<uint8_t> file;
    if (disguised) {
      if (i < recipe.headers.size()) file = recipe.headers[i];
      record.headerIndex =
          i < recipe.headerIndexes.size() ? recipe.headerIndexes[i] : static_cast<int32_t>(i);
      record.headerSize = static_cast<int32_t>(file.size());
    }
    file.insert(file.end(), data.begin(), data.end());
    index.pieces.push_back(record);
    const std::string path = folder + "/" + record.pieceName;
    if (record.pieceName.find('/') == std::string::npos && record.pieceName != "." &&
        record.pieceName != "..") {
      WriteFile(path, file);
    }
    set.piecePaths.push_back(path);
    set.stored.push_back(std::move(data));
  }
  index.sourceCrc = Crc16(recipe.source.data(), recipe.source.size());
  set.indexPath = folder + "/" + recipe.indexName;
  EXPECT_TRUE(WriteKpxIndexFile(set.indexPath, index));
  if (recipe.embed) {
    ScriptedHost host;
    EXPECT_EQ(EmbedIndex(set.piecePaths.back(), set.indexPath, false, host), EmbedResult::Done);
    set.indexPath = set.piecePaths.back();
  }
  return set;
}

// Sizes that cut total bytes into pieces of at most piece bytes.
inline std::vector<int32_t> EvenSizes(size_t total, size_t piece) {
  std::vector<int32_t> sizes;
  for (size_t at = 0; at < total; at += piece)
    sizes.push_back(static_cast<int32_t>(std::min(piece, total - at)));
  return sizes;
}

}  // namespace plova::test
