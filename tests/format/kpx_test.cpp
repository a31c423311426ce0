/*
 * Builds index values in memory, turns them into bytes with EncodeKpxIndex or with the FILE
 * writers, and reads them back through KpxReader and ReadKpxIndex, from memory or from files in a
 * temporary folder. A good index has to come back equal field by field; a bad one has to stop at
 * an expected fault, compared by error, field, piece, offset or value. Bad input comes from
 * editing a sample before encoding, cutting the encoded bytes, or patching them afterwards, which
 * works because the encoder writes values the reader refuses. The field order is spelled out a
 * second time in Layout, independently of the encoder, so that the truncation test can tell which
 * field a cut falls into. The last group covers the large form: its byte layout, its longest
 * index, its size limits and how older readers see it.
 */
#include "format/Kpx.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/KpxReader.h"
#include "format/KpxWriter.h"
#include "support/KpxFixtures.h"
#include "support/TempDir.h"
#include "support/InEnglish.h"

namespace plova {
namespace {

using test::LargeSampleIndex;
using test::ReadFile;
using test::SampleIndex;
using test::TempDir;
using test::WriteFile;

// Compares the stored content only; fault and reached are left to the caller. The piece counts are
// asserted because the loop indexes got.pieces by the size of want.pieces. A failed ASSERT returns
// from this helper alone, so the calling test goes on.
void ExpectSameIndex(const KpxIndex& want, const KpxIndex& got) {
  EXPECT_EQ(got.header.magic, want.header.magic);
  EXPECT_EQ(got.header.sourceSize, want.header.sourceSize);
  EXPECT_EQ(got.header.sourceAttr, want.header.sourceAttr);
  EXPECT_EQ(got.header.sourceTime, want.header.sourceTime);
  EXPECT_EQ(got.header.pieceCount, want.header.pieceCount);
  EXPECT_EQ(got.header.scramble, want.header.scramble);
  EXPECT_EQ(got.header.flags, want.header.flags);
  EXPECT_EQ(got.commentText, want.commentText);
  EXPECT_EQ(got.sourceName, want.sourceName);
  EXPECT_EQ(got.pluginName, want.pluginName);
  EXPECT_EQ(got.password.kind, want.password.kind);
  EXPECT_EQ(got.password.digest.passwordCrc, want.password.digest.passwordCrc);
  EXPECT_EQ(got.password.digest.passwordDigest, want.password.digest.passwordDigest);
  EXPECT_EQ(got.password.legacy.maskedLength, want.password.legacy.maskedLength);
  EXPECT_EQ(got.password.legacy.maskStart, want.password.legacy.maskStart);
  EXPECT_EQ(got.password.legacy.maskedPassword, want.password.legacy.maskedPassword);
  ASSERT_EQ(got.pieces.size(), want.pieces.size());
  for (size_t i = 0; i < want.pieces.size(); ++i) {
    EXPECT_EQ(got.pieces[i].pieceName, want.pieces[i].pieceName) << i;
    EXPECT_EQ(got.pieces[i].dataSize, want.pieces[i].dataSize) << i;
    EXPECT_EQ(got.pieces[i].dataCrc, want.pieces[i].dataCrc) << i;
    EXPECT_EQ(got.pieces[i].headerIndex, want.pieces[i].headerIndex) << i;
    EXPECT_EQ(got.pieces[i].headerSize, want.pieces[i].headerSize) << i;
  }
  // Both sides are optional, so an index without a checksum equals only another one without it.
  EXPECT_EQ(got.sourceCrc, want.sourceCrc);
}

// Writes an index the way the split engines do, field by field through the FILE writers.
void WriteWithStreamWriters(const std::string& path, const KpxIndex& index) {
  // Uses fatal assertions, which need a void function and leave only this helper: after a failure
  // here the caller still goes on to read the file.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  bool disguised = index.header.disguised();
  ASSERT_TRUE(WriteKpxHeader(f, index.header));
  ASSERT_EQ(WriteKpxText(f, index.commentText), KpxTextWrite::Done);
  ASSERT_EQ(WriteKpxText(f, index.sourceName), KpxTextWrite::Done);
  // The plugin name exists only in disguised sets. Written for a plain set, it would be taken for
  // the start of what follows the texts.
  if (disguised) {
    ASSERT_EQ(WriteKpxText(f, index.pluginName), KpxTextWrite::Done);
  }
  // Only the digest record has a writer call here, so this helper fits flags whose high byte is
  // not 1, the legacy form.
  if (index.header.passwordRecordKind() == PasswordRecordKind::Digest) {
    ASSERT_TRUE(WriteDigestRecord(f, index.password.digest));
  }
  // The header goes along with each record because the set kind decides the record's shape: 4 or 8
  // bytes of dataSize, and headerIndex and headerSize only when disguised.
  for (const PieceRecord& r : index.pieces) ASSERT_TRUE(WritePieceRecord(f, r, index.header));
  // The checksum is optional in KpxIndex and is dereferenced on the next line, so an index without
  // one has to stop here.
  ASSERT_TRUE(index.sourceCrc);
  ASSERT_TRUE(WriteSourceCrc(f, *index.sourceCrc));
  // Buffered bytes may reach the file only at fclose, so its result is part of knowing that the
  // whole index was written.
  ASSERT_EQ(std::fclose(f), 0);
}

// Reads from memory, with no file involved. The bytes need to stay alive only during the call, as
// the reader is gone when it returns. An empty vector is valid input and ends in a NotIndex fault.
KpxIndex ReadBytes(const std::vector<uint8_t>& bytes) {
  KpxReader reader;
  reader.OpenMemory(bytes.data(), bytes.size());
  return ReadKpxIndex(reader);
}

// The parameter is the header's flags word: its low bits hold the set kind, its high byte the
// password form. For example, 0x0221 is kind 1 with password form 2.
class KpxWriterForms : public ::testing::TestWithParam<uint16_t> {};

// Every flags form the split engines produce survives writing and reading, and the field writers
// lay out the same bytes as EncodeKpxIndex.
TEST_P(KpxWriterForms, RoundTrip) {
  TempDir dir;
  const uint16_t flags = GetParam();
  // Large kinds need their own sample, because the reader refuses a large index whose source size
  // would fit today's form.
  KpxIndex want = IsLargeKind(flags & SetKindMask) ? LargeSampleIndex(flags) : SampleIndex(flags);
  WriteWithStreamWriters(dir / "set.kpx", want);
  // Compares whole files, so a field written in the wrong order or width shows even if the reader
  // would make the same mistake.
  EXPECT_EQ(ReadFile(dir / "set.kpx"), EncodeKpxIndex(want));

  // Reads by path, so the round trip also covers the reader's file mode, which ReadBytes does not
  // use.
  KpxIndex got = ReadKpxIndex(dir / "set.kpx");
  ASSERT_TRUE(got.ok()) << DescribeKpxFault(got.fault);
  EXPECT_EQ(got.reached, KpxStage::SourceChecksum);
  ExpectSameIndex(want, got);
}

// Four set kinds, 0 to 3, each in three variants: no bits above the kind, 0x0020, and 0x0220 with
// a digest record. The legacy form 0x01xx is missing because WriteWithStreamWriters has no record
// writer for it.
INSTANTIATE_TEST_SUITE_P(WrittenForms, KpxWriterForms,
                         ::testing::Values(0x0000, 0x0020, 0x0220, 0x0001, 0x0021, 0x0221, 0x0002, 0x0022,
                                           0x0222, 0x0003, 0x0023, 0x0223));

TEST(KpxReader, ReadsLegacyPasswordRecord) {
  KpxIndex want = SampleIndex(0x0120);
  want.password.kind = PasswordRecordKind::Legacy;
  want.password.legacy.maskStart = 0x37;
  want.password.legacy.maskedPassword = "\x01\x82\x03\xC4\x05";
  // The start byte 0x37 is repeated in both halves of the mask: 5 ^ 0x3737 is stored as 0x3732,
  // and the same XOR in LegacyPasswordLength gives 5 again.
  want.password.legacy.maskedLength = 5 ^ 0x3737;  // the stored length is masked too
  KpxIndex got = ReadBytes(EncodeKpxIndex(want));
  ASSERT_TRUE(got.ok()) << DescribeKpxFault(got.fault);
  // The password is compared as stored, still masked; only its length is unmasked in this test.
  ExpectSameIndex(want, got);
  EXPECT_EQ(LegacyPasswordLength(got.password.legacy.maskedLength, got.password.legacy.maskStart), 5);
}

// Password forms other than 1 and 2 announce no record: the piece records follow the texts.
TEST(KpxReader, OtherPasswordFormsHaveNoRecord) {
  // The high bytes are 3, 0, 0xFF and 3 again, the last with a disguised kind.
  for (uint16_t flags : {0x0320, 0x0020, 0xFF20, 0x0301}) {
    KpxIndex want = SampleIndex(flags);
    std::vector<uint8_t> bytes = EncodeKpxIndex(want);
    // Clearing the high byte gives form 0 of the same set. Equal lengths show that the encoder
    // added no record for the unknown form.
    EXPECT_EQ(bytes.size(), EncodeKpxIndex(SampleIndex(flags & 0x00FF)).size()) << flags;
    KpxIndex got = ReadBytes(bytes);
    ASSERT_TRUE(got.ok()) << flags << ": " << DescribeKpxFault(got.fault);
    EXPECT_EQ(got.password.kind, PasswordRecordKind::None);
    ExpectSameIndex(want, got);
  }
}

TEST(KpxWriter, OnePieceIndexLength) {
  TempDir dir;
  KpxIndex index;
  index.header.pieceCount = 1;
  index.header.sourceSize = 10;
  index.commentText = "comment";
  index.sourceName = "source.bin";
  index.pieces = {{"source.bin.000", 10, 0xABCD, 0, 0}};
  index.sourceCrc = 0xABCD;
  WriteWithStreamWriters(dir / "one.kpx", index);
  // By terms: header 24, comment 9, source name 12, one record 22 and checksum 2, which makes 69
  // bytes. Each text costs 2 bytes of length plus its own bytes. The default header is of today's
  // plain form, so the record has a 4-byte dataSize and ends after dataCrc.
  size_t expected = 24 + (2 + 7) + (2 + 10) + (2 + 14 + 4 + 2) + 2;
  EXPECT_EQ(std::filesystem::file_size(dir / "one.kpx"), expected);
}

// One field of the layout, to know which field a cut falls into.
struct Field {
  std::string name;
  // Counted from 0, as in the vector of pieces; the fault's text counts from 1.
  std::optional<int> piece;  // none outside the records
  int64_t size;
};

// Lists the fields in file order under the names the reader puts into its faults. A change to the
// format has to be made here as well as in the encoder and the reader.
std::vector<Field> Layout(const KpxIndex& index) {
  const std::optional<int> outside;  // a field outside the records
  std::vector<Field> out = {{"KpxHeader", outside, 24}};
  if (index.header.large()) out.push_back({"sourceSize (64-bit)", outside, 8});
  // A text is two fields, its length and its bytes, because a cut in either is reported under a
  // different name. An empty text has no bytes for a cut to fall into, so it gets the length field
  // alone.
  auto text = [&](const std::string& name, const std::string& value, std::optional<int> piece) {
    out.push_back({name + " length", piece, 2});
    if (!value.empty()) out.push_back({name, piece, static_cast<int64_t>(value.size())});
  };
  text("commentText", index.commentText, outside);
  text("sourceName", index.sourceName, outside);
  bool disguised = index.header.disguised();
  if (disguised) text("pluginName", index.pluginName, outside);
  // A legacy record takes 3 bytes plus the password, a digest record 18. The other forms add
  // nothing.
  if (index.header.passwordRecordKind() == PasswordRecordKind::Legacy) {
    out.push_back({"maskedLength", outside, 2});
    out.push_back({"maskStart", outside, 1});
    const auto masked = static_cast<int64_t>(index.password.legacy.maskedPassword.size());
    out.push_back({"maskedPassword", outside, masked});
  } else if (index.header.passwordRecordKind() == PasswordRecordKind::Digest) {
    out.push_back({"passwordCrc", outside, 2});
    out.push_back({"passwordDigest", outside, 16});
  }
  for (size_t i = 0; i < index.pieces.size(); ++i) {
    int p = static_cast<int>(i);
    text("pieceName", index.pieces[i].pieceName, p);
    // The width follows the form of the whole set, not the size of this piece, so a large set
    // spends 8 bytes even on a tiny piece.
    out.push_back({"dataSize", p, index.header.large() ? 8 : 4});
    out.push_back({"dataCrc", p, 2});
    if (disguised) {
      out.push_back({"headerIndex", p, 4});
      out.push_back({"headerSize", p, 4});
    }
  }
  out.push_back({"SourceCrc", outside, 2});
  return out;
}

// Cutting an index after any byte gives a truncation at the field that holds the cut, with its
// offset and what was left of it; the first three bytes are not even a signature.
TEST(KpxReader, TruncationAtEveryField) {
  // Together the five indexes cover both password records, plain and disguised sets, and 4-byte
  // and 8-byte sizes.
  KpxIndex digest = SampleIndex(0x0221);
  KpxIndex legacy = SampleIndex(0x0121);
  // The fields are masked length, mask start and masked bytes. The length is 3 ^ 0x0101 = 0x0102,
  // which the reader turns back into 3.
  legacy.password.legacy = {static_cast<uint16_t>(3 ^ 0x0101), 1, "abc"};
  for (const KpxIndex& index :
       {digest, legacy, SampleIndex(0x0000), LargeSampleIndex(0x0002), LargeSampleIndex(0x0223)}) {
    std::vector<uint8_t> full = EncodeKpxIndex(index);
    std::vector<Field> layout = Layout(index);
    // start is the offset of layout[field]. Both only move forward, since the cuts grow by one
    // byte, so the inner loop resumes where the last cut left it. With cut 24 in a plain set, the
    // 24-byte header is complete: start becomes 24, the field is the comment's length, and 0 of
    // its 2 bytes are available.
    int64_t start = 0;
    size_t field = 0;
    for (int64_t cut = 0; cut < static_cast<int64_t>(full.size()); ++cut) {
      while (start + layout[field].size <= cut) start += layout[field++].size;
      std::vector<uint8_t> bytes(full.begin(), full.begin() + cut);
      KpxIndex got = ReadBytes(bytes);
      SCOPED_TRACE("flags " + std::to_string(index.header.flags) + ", cut " + std::to_string(cut));
      // Fewer than four bytes cannot hold the signature, so the file is not recognised at all.
      // From 4 to 23 bytes the signature is there and the fault is a truncated KpxHeader.
      if (cut < 4) {
        EXPECT_EQ(got.fault.error, KpxError::NotIndex);
        continue;
      }
      ASSERT_EQ(got.fault.error, KpxError::Truncated) << DescribeKpxFault(got.fault);
      EXPECT_EQ(got.fault.field, layout[field].name);
      EXPECT_EQ(got.fault.piece, layout[field].piece);
      EXPECT_EQ(got.fault.offset, start);
      EXPECT_EQ(got.fault.needed, layout[field].size);
      EXPECT_EQ(got.fault.available, cut - start);
    }
    // After the last cut the current field has to end exactly at the end of the file. This catches
    // a Layout that is shorter or longer than what the encoder writes.
    ASSERT_EQ(start + layout[field].size, static_cast<int64_t>(full.size()));
    EXPECT_TRUE(ReadBytes(full).ok());
  }
}

TEST(KpxReader, TruncatedIndexKeepsWhatWasRead) {
  KpxIndex index = SampleIndex(0x0020);
  std::vector<uint8_t> bytes = EncodeKpxIndex(index);
  // Takes off the checksum (2), the last record's dataSize and dataCrc (4 + 2) and 3 bytes of its
  // 9-byte name, which leaves 6 bytes of the name.
  bytes.resize(bytes.size() - 2 - 6 - 3);  // inside the last piece's name
  KpxIndex got = ReadBytes(bytes);
  EXPECT_EQ(got.fault.error, KpxError::Truncated);
  // The piece records were begun but not finished, so the stage stays at the one before them,
  // although this set has no password record. The two complete records are still kept.
  EXPECT_EQ(got.reached, KpxStage::PasswordRecord);
  EXPECT_EQ(got.sourceName, "movie.avi");
  ASSERT_EQ(got.pieces.size(), 2u);
  // The fault gives the offset where the name starts, not where the data ends, hence 6 bytes
  // before the end.
  const std::string offset = std::to_string(bytes.size() - 6);
  EXPECT_EQ(DescribeKpxFault(got.fault), "在位置" + offset + "中斷：第3個分割檔案的pieceName需要9位元組，只剩6位元組");
  // Switches the messages to English from here on, so the Chinese text has to be checked before
  // this object exists.
  test::InEnglish english;
  EXPECT_EQ(DescribeKpxFault(got.fault), "truncated at offset " + offset + ": pieceName of piece 3 needs 9 bytes, 6 left");
}

// The limits are the last accepted lengths: 1999 bytes for the comment and the legacy password,
// 311 for names. A longer text is refused at its length field. The 65535 case is the largest
// length 16 bits can hold and has to be reported as such, not as a negative number.
TEST(KpxReader, TextsAtAndAboveTheReaderLimits) {
  struct Case {
    const char* what;
    size_t size;
    const char* refusedField;  // nullptr: accepted
  };
  const Case cases[] = {
      {"comment", 1999, nullptr},
      {"comment", 2000, "commentText length"},
      {"source", 311, nullptr},
      {"source", 312, "sourceName length"},
      {"plugin", 311, nullptr},
      {"plugin", 312, "pluginName length"},
      {"piece", 311, nullptr},
      {"piece", 312, "pieceName length"},
      {"legacy", 1999, nullptr},
      {"legacy", 2000, "maskedLength"},
      {"comment", 65535, "commentText length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.size));
    // A disguised set with a legacy password is used because it has all five texts the cases
    // change.
    KpxIndex index = SampleIndex(0x0121);
    std::string text(c.size, 'x');
    // A short valid password for the cases that test another text, so that the only possible fault
    // is the one under test.
    index.password.legacy = {static_cast<uint16_t>(3 ^ 0x0202), 2, "abc"};
    if (std::string(c.what) == "comment") index.commentText = text;
    if (std::string(c.what) == "source") index.sourceName = text;
    if (std::string(c.what) == "plugin") index.pluginName = text;
    if (std::string(c.what) == "piece") index.pieces[1].pieceName = text;
    if (std::string(c.what) == "legacy") {
      // The length is masked with 5 in both bytes: 2000 is stored as 2000 ^ 0x0505 = 0x02D5. The
      // fault's value below has to be the unmasked 2000.
      index.password.legacy = {static_cast<uint16_t>(c.size ^ 0x0505), 5, text};
    }
    KpxIndex got = ReadBytes(EncodeKpxIndex(index));
    if (!c.refusedField) {
      EXPECT_TRUE(got.ok()) << DescribeKpxFault(got.fault);
      continue;
    }
    EXPECT_EQ(got.fault.error, KpxError::Damaged);
    EXPECT_EQ(got.fault.field, c.refusedField);
    EXPECT_EQ(got.fault.value, static_cast<int64_t>(c.size));
  }
}

// Values no writer produces, each refused as damaged at its field.
// GCC 12 bug 105329: assigning a short literal to a std::string, once inlined, gives a bogus
// -Wrestrict in Release builds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST(KpxReader, DamagedValues) {
  // Each case spoils one field of a valid index and names the fault expected for it. The edits
  // capture nothing, so they fit a plain function pointer.
  struct Case {
    const char* what;
    void (*edit)(KpxIndex&);
    const char* field;
    std::optional<int> piece;
  };
  // Faults in the header or the texts have to carry no piece at all, which differs from piece 0.
  const std::optional<int> outside;
  const Case cases[] = {
      {"negative count", [](KpxIndex& i) { i.header.pieceCount = -1; }, "pieceCount", outside},
      {"count above the limit", [](KpxIndex& i) { i.header.pieceCount = MaxPieces + 1; }, "pieceCount",
       outside},
      {"negative data size", [](KpxIndex& i) { i.pieces[1].dataSize = -1; }, "dataSize", 1},
      {"negative header index", [](KpxIndex& i) { i.pieces[0].headerIndex = -7; }, "headerIndex", 0},
      {"negative header size", [](KpxIndex& i) { i.pieces[2].headerSize = INT32_MIN; }, "headerSize", 2},
      {"empty piece name", [](KpxIndex& i) { i.pieces[0].pieceName.clear(); }, "pieceName", 0},
      {"piece name with folder", [](KpxIndex& i) { i.pieces[1].pieceName = "../movie.001"; }, "pieceName", 1},
      {"piece name ..", [](KpxIndex& i) { i.pieces[1].pieceName = ".."; }, "pieceName", 1},
      {"piece name .", [](KpxIndex& i) { i.pieces[1].pieceName = "."; }, "pieceName", 1},
      {"piece name with zero byte", [](KpxIndex& i) { i.pieces[2].pieceName = std::string("a\0b", 3); },
       "pieceName", 2},
      {"source name with folder", [](KpxIndex& i) { i.sourceName = "/etc/passwd"; }, "sourceName", outside},
      {"plugin name with folder", [](KpxIndex& i) { i.pluginName = "../PICS"; }, "pluginName", outside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The disguised kind is needed for the cases on headerIndex, headerSize and pluginName, which
    // a plain set does not store.
    KpxIndex index = SampleIndex(0x0021);
    c.edit(index);
    KpxIndex got = ReadBytes(EncodeKpxIndex(index));
    EXPECT_EQ(got.fault.error, KpxError::Damaged) << DescribeKpxFault(got.fault);
    // A bad name is reported under the text's own field, not its length field; that one is for
    // texts that are too long.
    EXPECT_EQ(got.fault.field, c.field);
    EXPECT_EQ(got.fault.piece, c.piece);
  }
}
#pragma GCC diagnostic pop

TEST(KpxReader, NamesThatStayInTheirFolder) {
  // The counterpart of DamagedValues: names that look unusual but are accepted. Only the exact
  // names \".\" and \"..\" are refused there, so three dots or a leading dot pass, and a backslash
  // byte does not count as a folder separator.
  KpxIndex index = SampleIndex(0x0000);
  index.sourceName = "";                       // shown as empty, not refused
  index.pieces[0].pieceName = "\xB3\x5C.000";  // Big5 character whose second byte is a backslash
  index.pieces[1].pieceName = "...";
  index.pieces[2].pieceName = ".hidden";
  KpxIndex got = ReadBytes(EncodeKpxIndex(index));
  ASSERT_TRUE(got.ok()) << DescribeKpxFault(got.fault);
  ExpectSameIndex(index, got);
}

TEST(KpxReader, MaxPiecesAcrossBufferRefills) {
  TempDir dir;
  KpxIndex index;
  index.header.pieceCount = MaxPieces;
  index.sourceName = "big";
  for (int i = 0; i < MaxPieces; ++i) {
    // Sizes differ from record to record, so a record lost or shifted where the buffer is refilled
    // shows in the comparison. The cast keeps the low 16 bits of i * 7.
    index.pieces.push_back({"big." + std::to_string(i), i + 1, static_cast<uint16_t>(i * 7), 0, 0});
  }
  index.sourceCrc = 0x1234;
  ASSERT_TRUE(WriteKpxIndexFile(dir / "big.kpx", index));
  // Guards the test itself: the index has to exceed 131072 bytes, or reading it might no longer
  // need several refills.
  ASSERT_GT(std::filesystem::file_size(dir / "big.kpx"), 2u * 64 * 1024);
  KpxIndex got = ReadKpxIndex(dir / "big.kpx");
  ASSERT_TRUE(got.ok()) << DescribeKpxFault(got.fault);
  ExpectSameIndex(index, got);
}

TEST(KpxReader, FilesThatAreNoIndex) {
  TempDir dir;
  WriteFile(dir / "empty", std::string());
  WriteFile(dir / "short", std::string("KP"));
  WriteFile(dir / "zip", std::string("PK\x03\x04 and more than twenty-four bytes"));
  WriteFile(dir / "kpx1", std::string("KPX1 and more than twenty-four bytes"));
  // The length is given because the text contains a zero byte, at which a plain literal would end.
  // The signature is complete but only 17 of the header's 24 bytes exist, hence Truncated rather
  // than NotIndex.
  WriteFile(dir / "header-cut", std::string("KPX\0 not 24 bytes", 17));
  // A plain blocking open of a FIFO without a writer would wait for one, so a reader that did not
  // refuse it would hang this test.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    KpxError error;
  };
  const Case cases[] = {{"missing", KpxError::CannotOpen}, {"", KpxError::CannotOpen},
                        {"fifo", KpxError::CannotOpen},    {"empty", KpxError::NotIndex},
                        {"short", KpxError::NotIndex},     {"zip", KpxError::NotIndex},
                        {"kpx1", KpxError::NotIndex},      {"header-cut", KpxError::Truncated}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KpxIndex got = ReadKpxIndex(dir / c.name);  // "" names the folder itself
    EXPECT_EQ(got.fault.error, c.error) << DescribeKpxFault(got.fault);
    // Holds for the cut header too: a stage counts only once it is complete.
    EXPECT_EQ(got.reached, KpxStage::Nothing);
  }
  // The system's error number has to survive in the fault, so that a missing file can be told from
  // one that cannot be opened for another reason.
  EXPECT_EQ(ReadKpxIndex(dir / "missing").fault.systemError, ENOENT);
}

// A piece of several gigabytes named by mistake is read as far as its first fields, not loaded:
// the files are sparse, so a whole-file read would take far longer than the test allows.
TEST(KpxReader, HugeFilesAreReadOnlyAsFarAsNeeded) {
  TempDir dir;
  // 5 GiB is beyond what 32-bit offsets can hold, signed or unsigned, so the sizes and positions
  // below also check the 64-bit arithmetic.
  const int64_t huge = int64_t{5} << 30;
  KpxIndex prefix;
  prefix.header.pieceCount = MaxPieces;
  prefix.sourceName = "huge";
  // The header promises MaxPieces records but none are encoded. Once the file is extended, the
  // first record's length reads as 0, an empty name, which is refused at once.
  std::vector<uint8_t> start = EncodeKpxIndex(prefix);  // header and texts, then only zeros
  WriteFile(dir / "index-like", start);
  WriteFile(dir / "piece", test::PatternBytes(1000, 3));
  for (const char* name : {"index-like", "piece"}) {
    // Extends the files; the added range reads as zeros and takes no real space on file systems
    // with sparse files.
    ASSERT_EQ(truncate((dir / name).c_str(), huge), 0);
  }
  KpxIndex got = ReadKpxIndex(dir / "index-like");
  EXPECT_EQ(got.fault.error, KpxError::Damaged);
  EXPECT_EQ(got.fault.field, "pieceName");  // empty name of the first record
  EXPECT_EQ(ReadKpxIndex(dir / "piece").fault.error, KpxError::NotIndex);

  KpxReader reader;
  ASSERT_TRUE(reader.Open(dir / "index-like"));
  EXPECT_EQ(reader.Size(), huge);
  ASSERT_TRUE(reader.Skip(huge - 2, "gap"));
  // Starts at 1 so that the 0 expected below has to come from the file.
  uint16_t last = 1;
  EXPECT_TRUE(reader.ReadU16(last, "end"));
  EXPECT_EQ(last, 0);
  uint8_t past = 0;
  EXPECT_FALSE(reader.ReadU8(past, "past the end"));
  EXPECT_EQ(reader.fault().error, KpxError::Truncated);
}

TEST(KpxReader, SkipAndFieldReadsInFileMode) {
  TempDir dir;
  std::vector<uint8_t> bytes = test::PatternBytes(200000, 9);
  WriteFile(dir / "data", bytes);
  KpxReader reader;
  ASSERT_TRUE(reader.Open(dir / "data"));
  uint32_t v = 0;
  ASSERT_TRUE(reader.ReadU32(v, "a"));
  // The bytes are little-endian. The top byte is widened to unsigned first, because as a promoted
  // int a value of 128 or more would be shifted into the sign bit.
  EXPECT_EQ(v, bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24);
  ASSERT_TRUE(reader.Skip(10, "near"));     // inside the buffer
  ASSERT_TRUE(reader.Skip(150000, "far"));  // beyond it
  uint16_t w = 0;
  ASSERT_TRUE(reader.ReadU16(w, "b"));
  // The offset is 4 bytes read plus the skips of 10 and 150000, which makes 150014; two more bytes
  // bring the position to 150016.
  EXPECT_EQ(w, bytes[150014] | bytes[150015] << 8);
  EXPECT_EQ(reader.Position(), 150016);
  // One byte more than is left. A refused skip records its fault but must not move the position.
  EXPECT_FALSE(reader.Skip(reader.Remaining() + 1, "too far"));
  EXPECT_EQ(reader.fault().field, "too far");
  EXPECT_EQ(reader.Position(), 150016);
  // The first fault stays; later reads fail without replacing it.
  EXPECT_FALSE(reader.ReadU16(w, "later"));
  EXPECT_EQ(reader.fault().field, "too far");
}

TEST(KpxReader, ReadSourceCrc) {
  std::vector<uint8_t> bytes = {0x91, 0x6F, 0x01};
  KpxReader reader;
  reader.OpenMemory(bytes.data(), bytes.size());
  // With true the function returns no checksum and leaves both bytes for the next call, which
  // reads 0x91, 0x6F as 0x6F91.
  EXPECT_EQ(ReadSourceCrc(reader, true), std::nullopt);
  EXPECT_EQ(reader.Position(), 0);  // skipped without reading
  EXPECT_EQ(ReadSourceCrc(reader, false), 0x6F91);
  EXPECT_EQ(ReadSourceCrc(reader, false), std::nullopt);  // one byte left
  EXPECT_EQ(reader.fault().field, "SourceCrc");
}

TEST(KpxWriter, WriteKpxTextResults) {
  TempDir dir;
  std::FILE* f = std::fopen((dir / "t").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(WriteKpxText(f, ""), KpxTextWrite::Done);
  EXPECT_EQ(WriteKpxText(f, "ab"), KpxTextWrite::Done);
  // One byte more than a 16-bit length can state. It has to be refused before the length goes out,
  // or the file would hold a length without its text; the position checked next is still 6, the 2
  // bytes of the empty text and the 4 of \"ab\".
  EXPECT_EQ(WriteKpxText(f, std::string(65536, 'x')), KpxTextWrite::TooLong);  // nothing written
  EXPECT_EQ(std::ftell(f), 2 + 4);
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(ReadFile(dir / "t"), (std::vector<uint8_t>{0, 0, 2, 0, 'a', 'b'}));

  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Every write to /dev/full fails for lack of space. Without buffering the failure appears in the
  // write call itself; with a buffer these short writes would seem to succeed until the flush.
  std::setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_EQ(WriteKpxText(full, "abc"), KpxTextWrite::LengthNotWritten);
  EXPECT_FALSE(WriteKpxHeader(full, KpxHeader{}));
  EXPECT_FALSE(WritePieceRecord(full, PieceRecord{"p", 1, 2, 3, 4}, KpxHeader{}));
  EXPECT_FALSE(WriteDigestRecord(full, DigestRecord{}));
  EXPECT_FALSE(WriteSourceCrc(full, 1));
  std::fclose(full);

  char room[3];
  std::FILE* small = fmemopen(room, sizeof room, "w");  // holds the length, not the bytes
  ASSERT_NE(small, nullptr);
  // Unbuffered again, so that the 2-byte length goes through and the text fails on its own. That
  // separates BytesNotWritten from LengthNotWritten.
  std::setvbuf(small, nullptr, _IONBF, 0);
  EXPECT_EQ(WriteKpxText(small, "abcdef"), KpxTextWrite::BytesNotWritten);
  std::fclose(small);

  // Two different failures: the first file cannot be created, the second opens but cannot take the
  // data. Both have to come back as false.
  EXPECT_FALSE(WriteKpxIndexFile(dir / "no-such-folder/x.kpx", SampleIndex(0)));
  EXPECT_FALSE(WriteKpxIndexFile("/dev/full", SampleIndex(0)));
}

// The large form's bytes: -1 in the 32-bit size, the int64 size after the header, 8-byte sizes
// in the records; everything else where today's form has it. The same index in today's form is
// exactly 4 bytes shorter per record and 8 in the header.
TEST(KpxLargeForm, Layout) {
  KpxIndex index;
  index.header.flags = LargePlainSet;
  // 2^32 + 5 sets both halves of the 64-bit size, 5 in the low one and 1 in the high one, so
  // swapped or dropped halves would show.
  index.header.sourceSize = (int64_t{1} << 32) + 5;
  index.header.pieceCount = 1;
  index.commentText = "c";
  index.sourceName = "big.iso";
  index.pieces = {{"big.000", MaxDataSize, 0xABCD, 0, 0}};
  index.sourceCrc = 0x1234;
  const std::vector<uint8_t> bytes = EncodeKpxIndex(index);
  ASSERT_EQ(bytes.size(), 24 + 8 + (2 + 1) + (2 + 7) + (2 + 7 + 8 + 2) + 2u);
  const std::vector<uint8_t> minusOne = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8), minusOne);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 32),
            (std::vector<uint8_t>{5, 0, 0, 0, 1, 0, 0, 0}));
  // Points past the record's name to its dataSize: header 24, size 8, comment 3, source name 9,
  // piece name 9, so 53. The ten bytes from there are 2^31 - 1 in eight bytes and then the
  // checksum 0xABCD.
  const size_t record = 24 + 8 + 3 + 9 + 9;
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + record, bytes.begin() + record + 10),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0xCD, 0xAB}));

  KpxIndex today = index;
  today.header.flags = PlainSet;
  // Both sizes have to fit today's 32-bit fields, so they are lowered along with the kind.
  today.header.sourceSize = 1000;
  today.pieces[0].dataSize = 1000;
  EXPECT_EQ(EncodeKpxIndex(today).size() + 8 + 4, bytes.size());

  const KpxIndex got = ReadBytes(bytes);
  ASSERT_TRUE(got.ok()) << DescribeKpxFault(got.fault);
  ExpectSameIndex(index, got);
}

// The bound the embedded index's reader keeps is the largest index there is: a large disguised
// set of MaxPieces records with the longest names, the longest texts and a legacy password.
TEST(KpxLargeForm, LongestIndexIsMaxKpxIndexBytes) {
  // Kind 3 with password form 1 has every optional part: the 64-bit size, the plugin name, the
  // legacy record and the header fields in each piece record.
  KpxIndex index = LargeSampleIndex(0x0103);
  index.commentText.assign(MaxCommentBytes, 'c');
  index.sourceName.assign(MaxNameBytes, 's');
  index.pluginName.assign(MaxNameBytes, 'p');
  index.password.legacy.maskedPassword.assign(MaxCommentBytes, 'x');
  // Only the length and the bytes are replaced, so the mask has to match the sample's own start
  // byte, 0x11, which gives 0x1111. With another start byte the reader would unmask a wrong
  // length.
  index.password.legacy.maskedLength = static_cast<uint16_t>(MaxCommentBytes ^ (0x11 * 0x0101));
  // Each record then takes MaxNameBytes + 20 bytes: 2 for the name's length, 8 for dataSize, 2 for
  // dataCrc and 4 each for headerIndex and headerSize.
  index.pieces.assign(MaxPieces, PieceRecord{std::string(MaxNameBytes, 'n'), MaxDataSize, 0, 1, 2});
  index.header.pieceCount = MaxPieces;
  index.header.sourceSize = MaxPieces * MaxDataSize;
  const std::vector<uint8_t> bytes = EncodeKpxIndex(index);
  EXPECT_EQ(static_cast<int64_t>(bytes.size()), MaxKpxIndexBytes);
  // A fixed ceiling, so that raising one of the limits cannot let the bound grow past 3.4 million
  // bytes unnoticed.
  EXPECT_LT(MaxKpxIndexBytes, 3400000);
  const KpxIndex got = ReadBytes(bytes);
  EXPECT_TRUE(got.ok()) << DescribeKpxFault(got.fault);
}

// What a large-form reader refuses: the marker, a 64-bit size today's form would describe, and
// piece sizes that no split writes. The limits themselves are accepted.
TEST(KpxLargeForm, SizesOutsideTheFormAreDamaged) {
  struct Case {
    const char* what;
    int32_t marker;     // the 32-bit sourceSize as stored
    int64_t size;       // the 64-bit sourceSize
    int64_t pieceSize;  // dataSize of piece 2
    const char* field;  // empty: accepted
    int64_t value;
  };
  constexpr int64_t Sum = 4147483654;  // of LargeSampleIndex's pieces
  // The accepted cases sit right at the limits: a source of 2^31 bytes and a piece of 1 byte. In
  // both, the piece sizes no longer add up to the source size, so the reader is not expected to
  // compare the two.
  const Case cases[] = {
      {"marker 0", 0, Sum, MaxDataSize, "sourceSize", 0},
      {"marker 5", 5, Sum, MaxDataSize, "sourceSize", 5},
      {"size 2^31 - 1", -1, MaxDataSize, MaxDataSize, "sourceSize (64-bit)", MaxDataSize},
      {"negative size", -1, -1, MaxDataSize, "sourceSize (64-bit)", -1},
      {"size 2^31", -1, LargeSourceSize, MaxDataSize, "", 0},
      {"data size 0", -1, Sum, 0, "dataSize", 0},
      {"data size -1", -1, Sum, -1, "dataSize", -1},
      {"data size 2^31", -1, Sum, LargeSourceSize, "dataSize", LargeSourceSize},
      {"data size 2^40", -1, Sum, int64_t{1} << 40, "dataSize", int64_t{1} << 40},
      {"data size 1", -1, Sum, 1, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KpxIndex index = LargeSampleIndex(0x0223);
    index.pieces[1].dataSize = c.pieceSize;
    std::vector<uint8_t> bytes = EncodeKpxIndex(index);
    // Patches the encoded bytes, because the encoder itself puts -1 into the 32-bit size of a
    // large set. The value is stored low byte first, so marker 5 becomes 05 00 00 00; the unsigned
    // cast makes the shift of a negative value plain bit copying.
    for (int i = 0; i < 4; ++i)
      bytes[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.marker) >> (8 * i));
    // The 64-bit size follows the 24-byte header directly and is patched the same way.
    for (int i = 0; i < 8; ++i)
      bytes[24 + i] = static_cast<uint8_t>(static_cast<uint64_t>(c.size) >> (8 * i));
    const KpxIndex got = ReadBytes(bytes);
    if (c.field[0] == '\0') {
      EXPECT_TRUE(got.ok()) << DescribeKpxFault(got.fault);
      continue;
    }
    EXPECT_EQ(got.fault.error, KpxError::Damaged) << DescribeKpxFault(got.fault);
    EXPECT_EQ(got.fault.field, c.field);
    EXPECT_EQ(got.fault.value, c.value);
  }
}

// A reader made before the large form sees a kind it refuses as an unsupported version and, if
// it looked at the size before the kind, a size of -1: no older program takes a large set for
// one of its own. Today's kinds stay what those readers accept.
TEST(KpxLargeForm, OlderReadersRefuseIt) {
  // Both large kinds, each without a password and with a digest record.
  for (uint16_t flags : {0x0002, 0x0222, 0x0003, 0x0223}) {
    const std::vector<uint8_t> bytes = EncodeKpxIndex(LargeSampleIndex(flags));
    // The 24 bytes as those readers decoded them.
    const int32_t size = static_cast<int32_t>(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24);
    // The flags are the last two bytes of the header. Masking takes off the password form, so
    // 0x0223 leaves kind 3.
    const int kind = (bytes[22] | bytes[23] << 8) & SetKindMask;
    EXPECT_EQ(size, -1) << flags;
    EXPECT_FALSE(OlderReaderAccepts(kind)) << flags;
    EXPECT_TRUE(IsKnownSetKind(kind)) << flags;
  }
  for (int kind : {PlainSet, DisguisedSet}) EXPECT_TRUE(OlderReaderAccepts(kind));
  // The switch lies between 2^31 - 1, the largest size today's form can state, and 2^31, the first
  // that needs the large form.
  EXPECT_EQ(SetKindFor(false, MaxDataSize), PlainSet);
  EXPECT_EQ(SetKindFor(true, MaxDataSize), DisguisedSet);
  EXPECT_EQ(SetKindFor(false, LargeSourceSize), LargePlainSet);
  EXPECT_EQ(SetKindFor(true, LargeSourceSize), LargeDisguisedSet);
  // Kinds nobody writes yet are neither disguised nor large: the readers that list any kind
  // show them as plain sets of today's form.
  EXPECT_FALSE(IsKnownSetKind(4));
  // These numbers share low bits with known kinds: 5 is 4 + 1, 6 is 4 + 2, 7 is 4 + 3. The
  // functions therefore have to compare the whole kind; testing single bits would take 5 for
  // disguised and 6 and 7 for large.
  EXPECT_FALSE(IsDisguisedKind(5) || IsLargeKind(6) || IsLargeKind(7));
}

}  // namespace
}  // namespace plova
