// The strong checksum list: SHA-256 known answers, lists that coreutils' sha256sum accepts and
// writes, the damage a CRC-16 lets through, and lists from elsewhere that must be refused.
#include "format/Sha256List.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "format/Crc16.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::PathsNamedWithPrefix;
using test::PatternBytes;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::string HexOf(std::string_view data) {
  Sha256Stream s;
  s.Update(data.data(), data.size());
  return Sha256Hex(s.Final());
}

// The standard's examples, the million "a" given in uneven parts, and a file hashed in blocks.
TEST(Sha256Test, KnownAnswers) {
  EXPECT_EQ(HexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(HexOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  const std::string million(1000000, 'a');
  Sha256Stream s;
  for (size_t at = 0, step = 1; at < million.size(); at += step, step = step * 3 % 65537 + 1) {
    s.Update(million.data() + at, std::min(step, million.size() - at));
  }
  EXPECT_EQ(Sha256Hex(s.Final()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(Sha256Hex(s.Final()), HexOf(""));  // Final starts anew

  TempDir tmp;
  const std::vector<uint8_t> big = PatternBytes(2 * Sha256BlockBytes + 3, 5);
  WriteFile(tmp / "big", big);
  Sha256Digest digest;
  ASSERT_EQ(HashFileBeneath(tmp.path(), "big", digest), Sha256FileResult::Done);
  EXPECT_EQ(Sha256Hex(digest),
            HexOf(std::string_view(reinterpret_cast<const char*>(big.data()), big.size())));
}

int Shell(const std::string& folder, const std::string& command) {
  const int status = std::system(("cd '" + folder + "' && (" + command + ") >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Sha256ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "1");
    fs::create_directories(tmp / "restored");
    for (const std::string& name : pieces)
      WriteFile(tmp / name, PatternBytes(3000, static_cast<uint32_t>(name.size())));
    WriteFile(tmp / "restored/source.bin", source);
  }
  Sha256Digest SourceDigest() const {
    Sha256Stream s;
    s.Update(source.data(), source.size());
    return s.Final();
  }

  TempDir tmp;
  const std::string index = tmp / "set.KPX";
  const std::string list = tmp / "set.sha256";
  // Beside the index and in a subfolder; names sha256sum has to escape, and one with a space.
  const std::vector<std::string> pieces = {"set.000", "1/set.001", "set\\002", "set 003", "set\n004"};
  const std::vector<uint8_t> source = PatternBytes(5000, 9);
};

// One list covers the pieces and, after the join beside the index, the restored file:
// sha256sum -c checks both, and before the join --ignore-missing passes over the source.
TEST_F(Sha256ListTest, SetListIsAcceptedBySha256sum) {
  Sha256ListFault fault;
  ASSERT_TRUE(WriteSetSha256List(index, pieces, "source.bin", SourceDigest(), fault))
      << DescribeSha256Fault(fault);
  EXPECT_EQ(PathsNamedWithPrefix(tmp.path(), ".plova-"), std::vector<std::string>());
  EXPECT_EQ(Shell(tmp.path(), "sha256sum -c --ignore-missing set.sha256"), 0);
  EXPECT_NE(Shell(tmp.path(), "sha256sum -c set.sha256"), 0);  // source.bin is not restored yet
  fs::copy_file(tmp / "restored/source.bin", tmp / "source.bin");
  EXPECT_EQ(Shell(tmp.path(), "sha256sum -c --strict set.sha256"), 0);

  std::vector<Sha256Entry> entries;
  ASSERT_TRUE(ReadSha256List(list, entries, fault)) << DescribeSha256Fault(fault);
  ASSERT_EQ(entries.size(), pieces.size() + 1);
  for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(entries[i].name, pieces[i]);
  EXPECT_EQ(entries.back().name, "source.bin");
  EXPECT_EQ(entries.back().digest, SourceDigest());
  for (const Sha256Check& c : VerifySha256Entries(tmp.path(), entries)) {
    EXPECT_EQ(c.state, Sha256State::Match) << c.name;
  }
}

// What sha256sum writes, in text and binary mode, escaped names included, reads back the same.
TEST_F(Sha256ListTest, ReadsWhatSha256sumWrites) {
  for (const char* mode : {"", "-b "}) {
    ASSERT_EQ(
        Shell(tmp.path(), std::string("sha256sum ") + mode +
                              "-- set.000 1/set.001 'set\\002' 'set 003' \"$(printf 'set\\n004')\" > theirs"),
        0);
    std::vector<Sha256Entry> entries;
    Sha256ListFault fault;
    ASSERT_TRUE(ReadSha256List(tmp / "theirs", entries, fault)) << DescribeSha256Fault(fault);
    ASSERT_EQ(entries.size(), pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(entries[i].name, pieces[i]);
      EXPECT_EQ(CheckSha256Entry(tmp.path(), entries[i]), Sha256State::Match) << pieces[i];
    }
  }
}

// A byte changed, and the last two bytes changed so that the CRC-16 stays as it was (any change
// can be evened out by 16 bits in a row): the CRC check would pass the piece, the list does not.
TEST_F(Sha256ListTest, CatchesDamageTheCrcLetsThrough) {
  BuildCrcTable();
  std::vector<uint8_t> piece = ReadFile(tmp / "set.000");
  Sha256ListFault fault;
  ASSERT_TRUE(WriteSetSha256List(index, {"set.000"}, "", {}, fault));
  const uint16_t crc = Crc16(piece.data(), piece.size());
  piece[100] ^= 0x40;
  const size_t tail = piece.size() - 2;
  const uint16_t head = Crc16(piece.data(), tail);
  bool found = false;
  for (int v = 0; v < 65536 && !found; ++v) {
    const uint8_t last[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    if (Crc16Update(head, last, 2) == crc) {
      piece[tail] = last[0];
      piece[tail + 1] = last[1];
      found = true;
    }
  }
  ASSERT_TRUE(found);
  ASSERT_EQ(Crc16(piece.data(), piece.size()), crc);
  ASSERT_NE(piece, ReadFile(tmp / "set.000"));
  WriteFile(tmp / "set.000", piece);
  std::vector<Sha256Entry> entries;
  ASSERT_TRUE(ReadSha256List(list, entries, fault));
  const std::vector<Sha256Check> checks = VerifySha256Entries(tmp.path(), entries);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].state, Sha256State::Mismatch);
  EXPECT_NE(Shell(tmp.path(), "sha256sum -c set.sha256"), 0);
}

TEST_F(Sha256ListTest, StatesOfListedFiles) {
  Sha256ListFault fault;
  ASSERT_TRUE(WriteSetSha256List(index, {"set.000", "1/set.001", "set 003"}, "", {}, fault));
  std::vector<Sha256Entry> entries;
  ASSERT_TRUE(ReadSha256List(list, entries, fault));
  fs::remove(tmp / "1/set.001");
  WriteFile(tmp / "outside", ReadFile(tmp / "set 003"));
  fs::remove(tmp / "set 003");
  fs::create_symlink(tmp / "outside", tmp / "set 003");  // same bytes, but through a link
  entries.push_back({"../set.000", entries[0].digest});  // crafted: never opened
  const std::vector<Sha256Check> checks = VerifySha256Entries(tmp.path(), entries);
  ASSERT_EQ(checks.size(), 4u);
  EXPECT_EQ(checks[0].state, Sha256State::Match);
  EXPECT_EQ(checks[1].state, Sha256State::Missing);
  EXPECT_EQ(checks[2].state, Sha256State::Unsafe);
  EXPECT_EQ(checks[3].state, Sha256State::Unsafe);
  EXPECT_EQ(FindSha256Entry(entries, "1/set.001"), &entries[1]);
  EXPECT_EQ(FindSha256Entry(entries, "set.001"), nullptr);
}

TEST(Sha256ListParse, MalformedAndUnsafeListsAreRefused) {
  const std::string hex(64, 'a');
  const struct {
    std::string text;
    Sha256ListError error;
    int line;
  } cases[] = {
      {hex + "  ok\n" + std::string(63, 'a') + "  x\n", Sha256ListError::Malformed, 2},
      {std::string(63, 'a') + "g  x\n", Sha256ListError::Malformed, 1},
      {hex + " x\n", Sha256ListError::Malformed, 1},
      {hex + "\tx\n", Sha256ListError::Malformed, 1},
      {hex + "  \n", Sha256ListError::Malformed, 1},
      {"\n", Sha256ListError::Malformed, 1},
      {"SHA256 (x) = " + hex + "\n", Sha256ListError::Malformed, 1},
      {"\\" + hex + "  a\\qb\n", Sha256ListError::Malformed, 1},
      {"\\" + hex + "  a\\\n", Sha256ListError::Malformed, 1},
      {hex + "  " + std::string(MaxSha256NameBytes + 1, 'n') + "\n", Sha256ListError::Malformed, 1},
      {hex + "  ../x\n", Sha256ListError::UnsafeName, 1},
      {hex + "  a/../../x\n", Sha256ListError::UnsafeName, 1},
      {hex + "  /etc/passwd\n", Sha256ListError::UnsafeName, 1},
      {hex + "  a//b\n", Sha256ListError::UnsafeName, 1},
      {hex + "  a/\n", Sha256ListError::UnsafeName, 1},
      {hex + "  ./a\n", Sha256ListError::UnsafeName, 1},
      {"\\" + hex + "  ..\n", Sha256ListError::UnsafeName, 1},
      {hex + "  a" + std::string(1, '\0') + "b\n", Sha256ListError::UnsafeName, 1},
  };
  for (const auto& c : cases) {
    std::vector<Sha256Entry> entries;
    Sha256ListFault fault;
    EXPECT_FALSE(ParseSha256List(c.text, entries, fault)) << c.text;
    EXPECT_EQ(fault.error, c.error) << c.text;
    EXPECT_EQ(fault.line, c.line) << c.text;
    EXPECT_EQ(entries.size(), static_cast<size_t>(c.line - 1));
  }
  // What is taken: comments, upper-case digits, binary mode, no final line feed.
  std::vector<Sha256Entry> entries;
  Sha256ListFault fault;
  EXPECT_TRUE(
      ParseSha256List("# made by hand\n" + std::string(64, 'A') + " *b\n" + hex + "  c", entries, fault));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].digest[0], 0xAA);
  EXPECT_EQ(entries[1].name, "c");
}

// A name ending in a carriage return is escaped, as sha256sum itself writes it: unescaped, a
// reader of lists ended CR LF would take the CR for the line's end.
TEST_F(Sha256ListTest, ANameEndingInACarriageReturnChecksWithSha256sum) {
  WriteFile(tmp / "set\r", PatternBytes(10, 3));
  Sha256ListFault fault;
  Sha256Entry entry{"set\r", {}};
  ASSERT_EQ(HashFileBeneath(tmp.path(), entry.name, entry.digest), Sha256FileResult::Done);
  EXPECT_EQ(FormatSha256Line(entry), "\\" + Sha256Hex(entry.digest) + "  set\\r\n");
  ASSERT_TRUE(WriteSha256List(list, {entry}, fault)) << DescribeSha256Fault(fault);
  EXPECT_EQ(Shell(tmp.path(), "sha256sum -c --strict set.sha256"), 0);
  std::vector<Sha256Entry> entries;
  ASSERT_TRUE(ReadSha256List(list, entries, fault)) << DescribeSha256Fault(fault);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "set\r");
}

// The longest name is counted after unescaping: an escaped one of that length reads back whole.
TEST(Sha256ListParse, TheLongestNameIsTakenPlainOrEscaped) {
  const Sha256Digest digest{};
  for (const std::string& name : {std::string(MaxSha256NameBytes, 'n'),
                                  std::string(MaxSha256NameBytes - 1, 'n') + "\\",
                                  std::string(MaxSha256NameBytes / 2, '\n') + std::string(MaxSha256NameBytes / 2, 'r')}) {
    std::vector<Sha256Entry> entries;
    Sha256ListFault fault;
    ASSERT_TRUE(ParseSha256List(FormatSha256Line({name, digest}), entries, fault)) << DescribeSha256Fault(fault);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, name);
    EXPECT_FALSE(ParseSha256List(FormatSha256Line({name + "x", digest}), entries, fault));
    EXPECT_EQ(fault.error, Sha256ListError::Malformed);
  }
}

TEST(Sha256ListFiles, ReadAndWriteFailures) {
  TempDir tmp;
  std::vector<Sha256Entry> entries;
  Sha256ListFault fault;
  EXPECT_FALSE(ReadSha256List(tmp / "none.sha256", entries, fault));
  EXPECT_EQ(fault.error, Sha256ListError::CannotRead);
  WriteFile(tmp / "huge.sha256", std::string(MaxSha256ListBytes + 1, '#'));
  EXPECT_FALSE(ReadSha256List(tmp / "huge.sha256", entries, fault));
  EXPECT_EQ(fault.error, Sha256ListError::CannotRead);
  fs::create_directory(tmp / "dir.sha256");
  EXPECT_FALSE(ReadSha256List(tmp / "dir.sha256", entries, fault));

  EXPECT_FALSE(WriteSha256List(tmp / "a.sha256", {{"../x", {}}}, fault));
  EXPECT_EQ(fault.error, Sha256ListError::UnsafeName);
  EXPECT_FALSE(WriteSha256List(tmp / "missing/a.sha256", {{"x", {}}}, fault));
  EXPECT_EQ(fault.error, Sha256ListError::CannotWrite);
  EXPECT_FALSE(WriteSetSha256List(tmp / "set.KPX", {"set.000"}, "", {}, fault));
  EXPECT_EQ(fault.error, Sha256ListError::CannotHash);
  EXPECT_FALSE(fs::exists(tmp / "set.sha256"));
  EXPECT_EQ(PathsNamedWithPrefix(tmp.path(), ".plova-"), std::vector<std::string>());
  EXPECT_EQ(Sha256ListPath("d/set.KPX"), "d/set.sha256");
  EXPECT_EQ(Sha256ListPath("d/set"), "d/set.sha256");
}

}  // namespace
}  // namespace plova
