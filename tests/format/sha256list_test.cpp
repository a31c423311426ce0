// The strong checksum list: SHA-256 known answers, lists that coreutils' sha256sum accepts and
// writes, and damaged or hostile lists.
#include "format/Sha256List.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "format/BlockDigests.h"
#include "platform/UniqueFd.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::PathsNamedWithPrefix;
using test::PatternBytes;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Hashes all of data in one Update and serves as the reference for the file hash below. The length
// comes from the view, so a zero byte inside data counts too.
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
  // The steps run 1, 4, 13, 40, 121, so the updates start at offsets 0, 1, 5, 18 and 58 and cut
  // the input at uneven places. The remainder plus 1 is at least 1, so the loop always moves on,
  // and min trims the last part to what is left.
  for (size_t at = 0, step = 1; at < million.size(); at += step, step = step * 3 % 65537 + 1) {
    s.Update(million.data() + at, std::min(step, million.size() - at));
  }
  EXPECT_EQ(Sha256Hex(s.Final()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(Sha256Hex(s.Final()), HexOf(""));  // Final starts anew

  TempDir tmp;
  // Three bytes past two full blocks, so the hash also has to take in a short last part.
  const std::vector<uint8_t> big = PatternBytes(2 * Sha256BlockBytes + 3, 5);
  WriteFile(tmp / "big", big);
  Sha256Digest digest;
  ASSERT_EQ(HashFileBeneath(tmp.path(), "big", digest), Sha256FileResult::Done);
  EXPECT_EQ(Sha256Hex(digest),
            HexOf(std::string_view(reinterpret_cast<const char*>(big.data()), big.size())));
}

// Runs command inside folder and returns its exit status, or -1 when the shell did not exit
// normally. The && keeps the command from running elsewhere if cd fails. A redirection within
// command still takes effect, because the outer one applies to the whole group. folder is put in
// single quotes and so must not contain one.
int Shell(const std::string& folder, const std::string& command) {
  const int status = std::system(("cd '" + folder + "' && (" + command + ") >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Sha256ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "1");
    fs::create_directories(tmp / "restored");
    // The second argument is the length of the name, which is 7 for four of the pieces and 9 for
    // 1/set.001, so those four are made from equal arguments.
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
  const std::string list_ = tmp / "set.sha256";
  // Beside the index and in a subfolder; names sha256sum has to escape, and one with a space.
  const std::vector<std::string> pieces = {"set.000", "1/set.001", "set\\002", "set 003", "set\n004"};
  const std::vector<uint8_t> source = PatternBytes(3 * (64 << 10) + 5, 9);  // four blocks of 64 KiB
};

std::vector<Sha256State> StatesOf(const std::string& folder, const std::vector<Sha256Entry>& entries) {
  std::vector<Sha256State> states;
  for (const Sha256Entry& e : entries) states.push_back(CheckSha256Entry(folder, e));
  return states;
}

// The README's check of a restored file by hand, run by bash in folder on the list at list.
int CheckRestoredByHand(const std::string& folder, const std::string& list, const std::string& file) {
  const std::string command = "split -b \"$(sed -n 's/^# restored block size: //p' " + list +
                              ")\" --filter=sha256sum " + file + " | cut -c1-64 | cmp - <(sed -n 's/^# restored block: //p' " +
                              list + ") && echo OK";
  WriteFile(folder + "/../check.sh", command + "\n");
  return Shell(folder, "bash ../check.sh | grep -qx OK");
}

// The restored file's digests by block, as the split takes them from the source.
RestoredBlocks BlocksOf(const std::string& path, const std::string& name, int64_t blockSize) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const int64_t size = static_cast<int64_t>(fs::file_size(path));
  BlockDigester digester(fd.get(), size, blockSize, 2, size);
  return *TakeRestoredBlocks(digester, name);
}

// The list names the pieces only, so sha256sum -c passes on a whole set before any join; the
// restored file's blocks, checked by the README's command, and the index's digest are comments.
TEST_F(Sha256ListTest, SetListIsAcceptedBySha256sum) {
  Sha256ListFault fault;
  Sha256SetInfo info;
  info.restored = BlocksOf(tmp / "restored/source.bin", "source.bin", 64 << 10);
  ASSERT_EQ(info.restored->blocks.size(), 4u);
  info.index = SourceDigest();
  // The digests a split took as it wrote are used as given: a wrong one shows it was not re-read.
  std::vector<std::optional<Sha256Digest>> given(pieces.size());
  Sha256Digest wrong{};
  wrong[0] = 1;
  given[1] = wrong;
  ASSERT_TRUE(WriteSetSha256List(index, pieces, given, info, fault)) << DescribeSha256Fault(fault);
  EXPECT_EQ(PathsNamedWithPrefix(tmp.path(), ".plova-"), std::vector<std::string>());
  EXPECT_NE(Shell(tmp.path(), "sha256sum -c --strict set.sha256"), 0);
  given[1].reset();
  ASSERT_TRUE(WriteSetSha256List(index, pieces, given, info, fault)) << DescribeSha256Fault(fault);
  EXPECT_EQ(Shell(tmp.path(), "sha256sum -c --strict set.sha256"), 0);
  EXPECT_EQ(CheckRestoredByHand(tmp / "restored", "../set.sha256", "source.bin"), 0);
  std::vector<uint8_t> changed = source;
  changed[3 * (64 << 10) + 1] ^= 1;  // one byte in the last block
  WriteFile(tmp / "restored/source.bin", changed);
  EXPECT_NE(CheckRestoredByHand(tmp / "restored", "../set.sha256", "source.bin"), 0);
  WriteFile(tmp / "restored/source.bin", source);
  WriteFile(tmp / "restored/longer.bin", std::string(source.begin(), source.end()) + "x");
  EXPECT_NE(CheckRestoredByHand(tmp / "restored", "../set.sha256", "longer.bin"), 0);

  Sha256List list;
  ASSERT_TRUE(ReadSha256List(list_, list, fault)) << DescribeSha256Fault(fault);
  EXPECT_TRUE(list.clean());
  ASSERT_EQ(list.entries.size(), pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(list.entries[i].name, pieces[i]);
  ASSERT_TRUE(list.restoredBlocks && list.index);
  EXPECT_FALSE(list.restored);
  EXPECT_EQ(list.restoredBlocks->name, "source.bin");
  EXPECT_EQ(list.restoredBlocks->blockSize, 64 << 10);
  EXPECT_EQ(list.restoredBlocks->blocks, info.restored->blocks);
  EXPECT_EQ(*list.index, SourceDigest());
  EXPECT_EQ(StatesOf(tmp.path(), list.entries), std::vector<Sha256State>(pieces.size(), Sha256State::Match));

  // An empty file has no blocks, and the command by hand passes on it too. A name sha256sum
  // would escape is written escaped and reads back.
  WriteFile(tmp / "restored/empty\\bin", std::string());
  info.restored = BlocksOf(tmp / "restored/empty\\bin", "empty\\bin", 16 << 20);
  EXPECT_TRUE(info.restored->blocks.empty());
  ASSERT_TRUE(WriteSetSha256List(index, pieces, given, info, fault)) << DescribeSha256Fault(fault);
  EXPECT_EQ(CheckRestoredByHand(tmp / "restored", "../set.sha256", "'empty\\bin'"), 0);
  ASSERT_TRUE(ReadSha256List(list_, list, fault));
  ASSERT_TRUE(list.restoredBlocks);
  EXPECT_EQ(list.restoredBlocks->name, "empty\\bin");
  EXPECT_TRUE(list.restoredBlocks->blocks.empty());
  EXPECT_NE(CheckRestoredByHand(tmp / "restored", "../set.sha256", "source.bin"), 0);
}

// A list of an earlier version holds the whole restored file's line: still read.
TEST(Sha256ListParse, TheWholeRestoredLineOfAnEarlierListIsRead) {
  const Sha256List list = ParseSha256List("# restored: " + std::string(64, 'c') + "  movie.bin\n");
  EXPECT_TRUE(list.clean());
  ASSERT_TRUE(list.restored);
  EXPECT_EQ(list.restored->name, "movie.bin");
  EXPECT_EQ(list.restored->digest[0], 0xCC);
  EXPECT_FALSE(list.restoredBlocks);
}

// What sha256sum writes, in text and binary mode, escaped names included, reads back the same.
TEST_F(Sha256ListTest, ReadsWhatSha256sumWrites) {
  for (const char* mode : {"", "-b "}) {
    ASSERT_EQ(
        Shell(tmp.path(), std::string("sha256sum ") + mode +
                              "-- set.000 1/set.001 'set\\002' 'set 003' \"$(printf 'set\\n004')\" > theirs"),
        0);
    Sha256List list;
    Sha256ListFault fault;
    ASSERT_TRUE(ReadSha256List(tmp / "theirs", list, fault)) << DescribeSha256Fault(fault);
    EXPECT_TRUE(list.clean()) << DescribeSha256Fault(list.faults.front());
    ASSERT_EQ(list.entries.size(), pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(list.entries[i].name, pieces[i]);
    EXPECT_EQ(StatesOf(tmp.path(), list.entries), std::vector<Sha256State>(pieces.size(), Sha256State::Match));
  }
}

TEST_F(Sha256ListTest, StatesOfListedFiles) {
  Sha256ListFault fault;
  ASSERT_TRUE(WriteSetSha256List(index, {"set.000", "1/set.001", "set 003"}, {}, {}, fault));
  Sha256List list;
  ASSERT_TRUE(ReadSha256List(list_, list, fault));
  std::vector<Sha256Entry> entries = list.entries;
  fs::remove(tmp / "1/set.001");
  WriteFile(tmp / "outside", ReadFile(tmp / "set 003"));
  fs::remove(tmp / "set 003");
  fs::create_symlink(tmp / "outside", tmp / "set 003");  // same bytes, but through a link
  entries.push_back({"../set.000", entries[0].digest});  // crafted: never opened
  WriteFile(tmp / "set.000", PatternBytes(3000, 1));
  EXPECT_EQ(StatesOf(tmp.path(), entries),
            (std::vector<Sha256State>{Sha256State::Mismatch, Sha256State::Missing, Sha256State::Unsafe,
                                      Sha256State::Unsafe}));
  EXPECT_EQ(FindSha256Entry(entries, "1/set.001"), &entries[1]);
  EXPECT_EQ(FindSha256Entry(entries, "set.001"), nullptr);
}

// A damaged or hostile list: every line that is not a safe name with a digest is passed over and
// counted, the lines around it are still taken, and a name given twice is taken from neither.
TEST(Sha256ListParse, HostileLinesArePassedOver) {
  const std::string hex(64, 'a');
  const std::string good = std::string(64, 'b') + "  good\n";
  const struct {
    std::string line;
    Sha256ListError error;
  } cases[] = {
      {std::string(63, 'a') + "  x\n", Sha256ListError::Malformed},
      {std::string(63, 'a') + "g  x\n", Sha256ListError::Malformed},
      {hex + " x\n", Sha256ListError::Malformed},
      {hex + "\tx\n", Sha256ListError::Malformed},
      {hex + "  \n", Sha256ListError::Malformed},
      {"\n", Sha256ListError::Malformed},
      {"SHA256 (x) = " + hex + "\n", Sha256ListError::Malformed},
      {"\\" + hex + "  a\\qb\n", Sha256ListError::Malformed},
      {"\\" + hex + "  a\\\n", Sha256ListError::Malformed},
      {hex + "  " + std::string(MaxSha256NameBytes + 1, 'n') + "\n", Sha256ListError::Malformed},
      {hex + "  " + std::string(MaxSha256LineBytes, 'n') + "\n", Sha256ListError::Malformed},
      {"# index: " + std::string(63, 'a') + "\n", Sha256ListError::Malformed},
      {"# restored: " + hex + "  sub/x\n", Sha256ListError::Malformed},
      {"# restored: " + hex + "  ../x\n", Sha256ListError::UnsafeName},
      {hex + "  ../x\n", Sha256ListError::UnsafeName},
      {hex + "  a/../../x\n", Sha256ListError::UnsafeName},
      {hex + "  /etc/passwd\n", Sha256ListError::UnsafeName},
      {hex + "  a//b\n", Sha256ListError::UnsafeName},
      {hex + "  a/\n", Sha256ListError::UnsafeName},
      {hex + "  ./a\n", Sha256ListError::UnsafeName},
      {"\\" + hex + "  ..\n", Sha256ListError::UnsafeName},
      {hex + "  a" + std::string(1, '\0') + "b\n", Sha256ListError::UnsafeName},
      {hex + "  good\n", Sha256ListError::Duplicate},
  };
  for (const auto& c : cases) {
    const Sha256List list = ParseSha256List(good + c.line + hex + "  after");
    ASSERT_EQ(list.faultCount, 1) << c.line;
    EXPECT_EQ(list.faults[0].error, c.error) << c.line;
    EXPECT_EQ(list.faults[0].line, 2) << c.line;
    std::vector<std::string> names;
    for (const Sha256Entry& e : list.entries) names.push_back(e.name);
    if (c.error == Sha256ListError::Duplicate) {
      EXPECT_EQ(names, std::vector<std::string>{"after"});
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"good", "after"})) << c.line;
    }
  }
  // What is taken: comments, upper-case digits, binary mode, no final line feed.
  const Sha256List list = ParseSha256List("# made by hand\n" + std::string(64, 'A') + " *b\n" + hex + "  c");
  EXPECT_TRUE(list.clean());
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].digest[0], 0xAA);
  EXPECT_EQ(list.entries[1].name, "c");
  // Many bad lines: all counted, a few kept to be told.
  std::string many;
  for (int i = 0; i < 100; ++i) many += "bad\n";
  const Sha256List bad = ParseSha256List(many);
  EXPECT_EQ(bad.faultCount, 100);
  EXPECT_EQ(bad.faults.size(), MaxKeptSha256Faults);
}

// The restored file's lines: taken all together, or, when any of them is at fault, none of them
// (a block passed over would shift the others), the pieces' lines still taken around them.
TEST(Sha256ListParse, TheRestoredBlocksAreTakenWholeOrNotAtAll) {
  const std::string block = "# restored block: " + std::string(64, 'a') + "\n";
  const std::string name = "# restored file: movie.bin\n";
  const std::string size = "# restored block size: 65536\n";
  const struct {
    std::string lines;
    size_t blocks;  // taken, or npos for a fault
  } cases[] = {
      {name + size + block + block, 2},
      {size + block + name, 1},  // in any order
      {size, 0},                 // an empty file
      {"# restored file: \\a\\\\b\\nc\n" + size, 0},
      {name + name + size + block, std::string::npos},
      {name + size + size + block, std::string::npos},
      {name + "# restored file: other.bin\n" + size, std::string::npos},
      {name + block, std::string::npos},  // blocks without their size
      {name, std::string::npos},
      {block + name + size + "# restored block: " + std::string(63, 'a') + "\n", std::string::npos},
      {size + "# restored block: " + std::string(64, 'a') + " x\n", std::string::npos},
      {size + "# restored block: " + std::string(65, 'a') + "\n", std::string::npos},
      {"# restored file: sub/movie.bin\n" + size, std::string::npos},
      {"# restored file: ..\n" + size, std::string::npos},
      {"# restored file: \n" + size, std::string::npos},
      {"# restored file: \\a\\qb\n" + size, std::string::npos},
      {"# restored file: " + std::string(MaxSha256NameBytes + 1, 'n') + "\n" + size, std::string::npos},
  };
  const std::string hex(64, 'b');
  for (const auto& c : cases) {
    const Sha256List list = ParseSha256List(hex + "  before\n" + c.lines + hex + "  after\n");
    ASSERT_EQ(list.entries.size(), 2u) << c.lines;
    if (c.blocks == std::string::npos) {
      EXPECT_EQ(list.faultCount, 1) << c.lines;
      EXPECT_FALSE(list.restoredBlocks) << c.lines;
    } else {
      EXPECT_TRUE(list.clean()) << c.lines;
      ASSERT_TRUE(list.restoredBlocks) << c.lines;
      EXPECT_EQ(list.restoredBlocks->blocks.size(), c.blocks);
      EXPECT_EQ(list.restoredBlocks->blockSize, 65536);
    }
  }
  EXPECT_EQ(ParseSha256List("# restored file: \\a\\\\b\\nc\n" + size).restoredBlocks->name, "a\\b\nc");
  for (const char* bad : {"65537", "32768", "2199023255552", "065536", "-65536", "+65536", "65536 ", "",
                          "99999999999999999999999"}) {
    const Sha256List list = ParseSha256List(std::string("# restored block size: ") + bad + "\n");
    EXPECT_EQ(list.faultCount, 1) << bad;
    EXPECT_FALSE(list.restoredBlocks) << bad;
  }
  EXPECT_EQ(ParseSha256List("# restored block size: 1099511627776\n").restoredBlocks->blockSize, int64_t{1} << 40);
}

// A name ending in a carriage return is escaped, as sha256sum itself writes it: unescaped, a
// reader of lists ended CR LF would take the CR for the line's end.
TEST_F(Sha256ListTest, ANameEndingInACarriageReturnChecksWithSha256sum) {
  WriteFile(tmp / "set\r", PatternBytes(10, 3));
  Sha256ListFault fault;
  Sha256Entry entry{"set\r", {}};
  ASSERT_EQ(HashFileBeneath(tmp.path(), entry.name, entry.digest), Sha256FileResult::Done);
  EXPECT_EQ(FormatSha256Line(entry), '\\' + Sha256Hex(entry.digest) + "  set\\r\n");
  ASSERT_TRUE(WriteSha256List(list_, {entry}, fault)) << DescribeSha256Fault(fault);
  EXPECT_EQ(Shell(tmp.path(), "sha256sum -c --strict set.sha256"), 0);
  Sha256List list;
  ASSERT_TRUE(ReadSha256List(list_, list, fault)) << DescribeSha256Fault(fault);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].name, "set\r");
}

// The longest name is counted after unescaping: an escaped one of that length reads back whole.
TEST(Sha256ListParse, TheLongestNameIsTakenPlainOrEscaped) {
  const Sha256Digest digest{};
  for (const std::string& name : {std::string(MaxSha256NameBytes, 'n'),
                                  std::string(MaxSha256NameBytes - 1, 'n') + "\\",
                                  std::string(MaxSha256NameBytes / 2, '\n') + std::string(MaxSha256NameBytes / 2, 'r')}) {
    const Sha256List list = ParseSha256List(FormatSha256Line({name, digest}));
    EXPECT_TRUE(list.clean());
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].name, name);
    const Sha256List longer = ParseSha256List(FormatSha256Line({name + "x", digest}));
    ASSERT_EQ(longer.faultCount, 1);
    EXPECT_EQ(longer.faults[0].error, Sha256ListError::Malformed);
  }
}

TEST(Sha256ListFiles, ReadAndWriteFailures) {
  TempDir tmp;
  Sha256List list;
  Sha256ListFault fault;
  EXPECT_FALSE(ReadSha256List(tmp / "none.sha256", list, fault));
  EXPECT_EQ(fault.error, Sha256ListError::CannotRead);
  WriteFile(tmp / "huge.sha256", std::string(MaxSha256ListBytes + 1, '#'));
  EXPECT_FALSE(ReadSha256List(tmp / "huge.sha256", list, fault));
  EXPECT_EQ(fault.error, Sha256ListError::CannotRead);
  fs::create_directory(tmp / "dir.sha256");
  EXPECT_FALSE(ReadSha256List(tmp / "dir.sha256", list, fault));

  EXPECT_FALSE(WriteSha256List(tmp / "a.sha256", {{"../x", {}}}, fault));
  EXPECT_EQ(fault.error, Sha256ListError::UnsafeName);
  EXPECT_FALSE(WriteSha256List(tmp / "missing/a.sha256", {{"x", {}}}, fault));
  EXPECT_EQ(fault.error, Sha256ListError::CannotWrite);
  EXPECT_FALSE(WriteSetSha256List(tmp / "set.KPX", {"set.000"}, {}, {}, fault));
  EXPECT_EQ(fault.error, Sha256ListError::CannotHash);
  EXPECT_FALSE(fs::exists(tmp / "set.sha256"));
  EXPECT_EQ(PathsNamedWithPrefix(tmp.path(), ".plova-"), std::vector<std::string>());
  EXPECT_EQ(Sha256ListPath("d/set.KPX"), "d/set.sha256");
  EXPECT_EQ(Sha256ListPath("d/set"), "d/set.sha256");
}

}  // namespace
}  // namespace plova
