// What an index says is not to be trusted: piece names that lead to a user's own files, and
// names or comments with terminal escape sequences in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FaultHarness.h"
#include "format/KpxWriter.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::Describe;
using test::ReadBytes;
using test::RunCli;
using test::Snapshot;
using test::TempDir;
using test::Tree;
using test::WriteFile;

// An index whose records name ordinary files in subfolders of its folder, each of a size other
// than the record's, so a check marks them "△：". Deleting them takes a yes from someone; with
// no terminal and no -y there is nobody to give it.
TEST(CraftedIndexTest, DeleteBadWithoutAYesDeletesNothing) {
  TempDir tmp;
  const std::vector<std::string> names = {"notes.txt", "photo.jpg", "thesis.doc"};
  fs::create_directories(tmp / "docs/pics");
  fs::create_directories(tmp / "a/b/c");
  WriteFile(tmp / "docs/notes.txt", test::PatternBytes(1234, 1));
  WriteFile(tmp / "docs/pics/photo.jpg", test::PatternBytes(5000, 2));
  WriteFile(tmp / "a/b/c/thesis.doc", test::PatternBytes(77, 3));

  KpxIndex index;
  index.header.sourceSize = 3 * 3000;
  index.header.pieceCount = 3;
  index.header.sourceTime = -1;
  index.header.sourceAttr = 0x20;
  index.sourceName = "source.bin";
  index.commentText = "";
  for (const std::string& name : names) {
    PieceRecord record;
    record.pieceName = name;
    record.dataSize = 3000;
    record.dataCrc = 0x1234;
    index.pieces.push_back(record);
  }
  index.sourceCrc = 0x4321;
  ASSERT_TRUE(WriteKpxIndexFile(tmp / "set.KPX", index));
  const Tree before = Snapshot(tmp.path());

  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--no-input"}}) {
    std::vector<std::string> args = {"check", tmp / "set.KPX", "--depth", "all", "--delete-bad"};
    args.insert(args.end(), extra.begin(), extra.end());
    SCOPED_TRACE(args.back());
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.out.find("△：photo.jpg"), std::string::npos) << "the files were not found as pieces\n"
                                                             << Describe(r);
    EXPECT_TRUE(Snapshot(tmp.path()) == before) << "files were deleted or changed without a yes";
  }
}

// The bytes a terminal would act on: C0 controls other than newline and tab, DEL, and the C1
// controls as UTF-8 writes them (C2 80 .. C2 9F).
std::string ControlsIn(const std::string& text) {
  std::string found;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (((c < 0x20 || c == 0x7F) && c != '\n' && c != '\t') || c1) {
      char at[48];
      std::snprintf(at, sizeof at, "byte %02X at %zu; ", c1 ? 0x80 + (text[i + 1] & 0x1F) : c, i);
      found += at;
    }
  }
  return found;
}

class EscapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(set_);
    WriteFile(set_ + "/" + kSourceName, test::PatternBytes(10000, 4));
  }

  // Runs the command and expects nothing a terminal would act on in what it printed. Files under
  // noOpen, when given, cannot be opened (root writes through any permission bits).
  CliResult Run(const std::vector<std::string>& args, const std::string& noOpen = "") {
    const CliResult r =
        noOpen.empty() ? RunCli(args)
                       : test::RunWithFault(args, {"open", 1, "EACCES", true}, noOpen, tmp_ / "count").result;
    std::string where;
    for (const std::string& a : args) where += test::Printable(a) + " ";
    EXPECT_EQ(ControlsIn(r.out), "") << where << ": control bytes on stdout\n" << Describe(r);
    EXPECT_EQ(ControlsIn(r.err), "") << where << ": control bytes on stderr\n" << Describe(r);
    return r;
  }

  // A source name that sets the terminal's title and colour, as a file name may.
  static constexpr char kSourceName[] = "mov\x1b]0;owned\x07ie\x1b[31m.bin";
  TempDir tmp_;
  const std::string set_ = tmp_ / "set";
};

TEST_F(EscapeTest, TextsFromAnIndexReachTheTerminalMasked) {
  // Source name, piece names (through the prefix) and comment all carry escapes; the comment
  // also a C1 control and a Big5 text, which is shown through the conversion.
  const std::string index = set_ + "/set.KPX";
  const CliResult made = RunCli({"split", set_ + "/" + kSourceName, "-o", index, "-s", "3000", "-u", "B",
                                 "--prefix", "p\x1b[2J", "--comment",
                                 "c\x1b]0;owned\x07\xc2\x9b"
                                 "1m\xa4\xa4\x1b[5m\x01",
                                 "-q"});
  ASSERT_EQ(made.status, 0) << Describe(made);
  fs::remove(set_ + "/" + kSourceName);
  const std::string dest = tmp_ / "dest";
  const std::string locked = tmp_ / "locked";
  fs::create_directories(dest);
  fs::create_directories(locked);

  EXPECT_NE(Run({"info", index}).out.find("owned"), std::string::npos)
      << "the source name is not shown at all";
  Run({"check", index});
  EXPECT_EQ(Run({"join", index, "--dest", dest}).status, 0);
  Run({"join", index, "--dest", dest});  // the restored name exists: the question, answered no
  // The restored file cannot be created: the error names the source.
  const CliResult failed = Run({"join", index, "--dest", locked}, locked);
  EXPECT_NE(failed.err.find("沒有讀取出來"), std::string::npos) << Describe(failed);

  // Damaged and missing pieces are listed by name.
  std::vector<std::string> pieces;
  for (const auto& entry : fs::directory_iterator(set_)) {
    if (entry.path().extension() == ".pdf") pieces.push_back(entry.path().string());
  }
  ASSERT_EQ(pieces.size(), 4u);
  std::sort(pieces.begin(), pieces.end());
  std::vector<uint8_t> bytes = ReadBytes(pieces[1]);
  bytes[7] ^= 1;
  WriteFile(pieces[1], bytes);
  fs::remove(pieces[2]);
  EXPECT_EQ(Run({"check", index, "--sort"}).status, 1);
  Run({"check", index, "--delete-bad"});
  EXPECT_EQ(Run({"delete", index, "-y"}).status, 1);
}

// A path given on the command line (a shell glob can produce any name) is shown masked too.
TEST_F(EscapeTest, APathWithEscapesIsShownMasked) {
  const CliResult made = RunCli({"split", set_ + "/" + kSourceName, "-s", "3000", "-u", "B", "-q"});
  ASSERT_EQ(made.status, 0) << Describe(made);
  const std::string index = set_ + "/mov\x1b]0;owned\x07ie\x1b[31m.KPX";
  ASSERT_TRUE(fs::exists(index));
  Run({"check", index});
  Run({"join", index, "--dest", tmp_ / "none\x1b[31m"});  // the destination is not there
  Run({"split", set_ + "/gone\x1b[31m.bin"});             // nor the source
  Run({"info", set_ + "/gone\x1b[31m.KPX"});
}

}  // namespace
}  // namespace plova
