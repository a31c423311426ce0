// Large pieces are read ahead on a thread of their own. A join's sink still gets every block in
// order, in blocks of PieceBlockBytes, the CRC is of the bytes as stored whatever the sink does
// to them, and a refused block ends the piece there; a split reading its source ahead makes
// pieces that join back byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JoinFixture.h"
#include "format/Crc16.h"
#include "join/PieceFiles.h"
#include "support/JoinTestSets.h"
#include "support/TempDir.h"

namespace plova::test {
namespace {

constexpr size_t kBlock = PieceBlockBytes;

struct Taken {
  std::vector<uint8_t> bytes;
  std::vector<int64_t> progress;
  PieceExam exam;
};

// refuseAt: the block the sink refuses (-1: none). The sink changes every byte it is given.
Taken Examine(const std::string& path, const PieceRecord& record, int refuseAt) {
  Taken t;
  std::vector<uint8_t> buffer;
  int block = 0;
  t.exam = ExaminePiece(
      path, record, false, 0, buffer,
      [&](uint8_t* data, size_t len) {
        if (block++ == refuseAt) return false;
        t.bytes.insert(t.bytes.end(), data, data + len);
        for (size_t i = 0; i < len; ++i) data[i] ^= 0xFF;
        return true;
      },
      {}, [&](int64_t read) { t.progress.push_back(read); }, true);
  return t;
}

TEST(PieceReadAhead, BlocksInOrderAndRefusals) {
  TempDir tmp;
  const std::vector<uint8_t> data =
      PatternBytes(3 * (1 << 20) + 5000, 7);  // the slots used many times, the last short
  const std::string path = tmp / "piece";
  WriteFile(path, data);
  PieceRecord record;
  record.dataSize = static_cast<int32_t>(data.size());
  record.dataCrc = Crc16(data.data(), data.size());
  const int blocks = static_cast<int>((data.size() + kBlock - 1) / kBlock);

  const Taken all = Examine(path, record, -1);
  EXPECT_EQ(all.exam.mark, PieceMark::Normal);
  EXPECT_EQ(all.bytes, data);
  EXPECT_EQ(all.exam.passed, record.dataSize);
  ASSERT_EQ(all.progress.size(), static_cast<size_t>(blocks));
  for (int i = 0; i < blocks; ++i)
    EXPECT_EQ(all.progress[static_cast<size_t>(i)],
              std::min<int64_t>((i + 1) * int64_t{kBlock}, record.dataSize));

  // At the first block, in the second of a slot, at a slot's first, past the first slots' reuse,
  // at the last block.
  for (int refuseAt : {0, 1, 2, 9, 48, blocks - 1}) {
    SCOPED_TRACE(refuseAt);
    const Taken t = Examine(path, record, refuseAt);
    EXPECT_EQ(t.exam.mark, PieceMark::Other);
    EXPECT_TRUE(t.exam.writeFailed);
    EXPECT_FALSE(t.exam.provenBad);
    EXPECT_EQ(t.exam.passed, int64_t{refuseAt} * int64_t{kBlock});
    EXPECT_EQ(t.bytes, std::vector<uint8_t>(data.begin(), data.begin() + t.exam.passed));
  }

  // Damage in the last byte is found after every block went on.
  std::vector<uint8_t> bad = data;
  bad.back() ^= 1;
  WriteFile(path, bad);
  const Taken damaged = Examine(path, record, -1);
  EXPECT_EQ(damaged.exam.mark, PieceMark::Crc);
  EXPECT_TRUE(damaged.exam.provenBad);
  EXPECT_EQ(damaged.exam.passed, record.dataSize);
}

// The whole file's SHA-256, disguise header and embedded index included, is taken beside the CRC
// on either path: a piece the CRC passes is still "▲：" when its file is not the one listed.
TEST(PieceReadAhead, TheFilesDigestIsCheckedOnEitherPath) {
  TempDir tmp;
  const std::string path = tmp / "piece";
  for (const size_t dataSize : {size_t{5000}, size_t{(1 << 20) + 5000}}) {
    for (const bool ahead : {false, true}) {
      SCOPED_TRACE(std::to_string(dataSize) + (ahead ? " ahead" : ""));
      const std::vector<uint8_t> header = PatternBytes(300, 1);
      const std::vector<uint8_t> data = PatternBytes(dataSize, 2);
      const std::vector<uint8_t> trailer = PatternBytes(40, 3);
      std::vector<uint8_t> file = header;
      file.insert(file.end(), data.begin(), data.end());
      file.insert(file.end(), trailer.begin(), trailer.end());
      WriteFile(path, file);
      PieceRecord record;
      record.headerSize = static_cast<int32_t>(header.size());
      record.dataSize = static_cast<int32_t>(data.size());
      record.dataCrc = Crc16(data.data(), data.size());
      Sha256Stream stream;
      stream.Update(file.data(), file.size());
      const Sha256Digest listed = stream.Final();
      const PieceDataSink sink = [](uint8_t*, size_t) { return true; };
      auto exam = [&](size_t headerByte, bool last) {
        std::vector<uint8_t> changed = file;
        if (headerByte < changed.size()) changed[headerByte] ^= 1;
        WriteFile(path, changed);
        std::vector<uint8_t> buffer;
        return ExaminePiece(path, record, last, static_cast<int64_t>(trailer.size()), buffer, sink, {}, {}, ahead,
                            {}, &listed);
      };
      const PieceExam good = exam(SIZE_MAX, true);
      EXPECT_EQ(good.mark, PieceMark::Normal);
      EXPECT_FALSE(good.digestMismatch);
      for (const size_t at : {size_t{5}, file.size() - 1}) {  // in the header, in the embedded index
        const PieceExam bad = exam(at, true);
        EXPECT_EQ(bad.mark, PieceMark::Crc) << at;
        EXPECT_TRUE(bad.digestMismatch && bad.provenBad) << at;
      }
      // Not the last piece: the trailer is a wrong length, as without a list.
      EXPECT_EQ(exam(SIZE_MAX, false).mark, PieceMark::Problem);
    }
  }
}

// Pieces of more than a block, scrambled with the keystream of a password, both ways ahead.
TEST_F(JoinTest, ScrambledSetOfLargePiecesJoinsBack) {
  const std::vector<uint8_t> source = PatternBytes(3 * (1 << 20) + 4321, 9);
  ASSERT_TRUE(Split(ProtectedSplit(source, "1300")));
  ExpectCheckJoinsBack(folder + "/part002.dat", source, 3);
}

}  // namespace
}  // namespace plova::test
