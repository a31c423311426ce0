// Recovery files made, checked and used through the real par2 program, and through small stand-in
// programs where par2's own behaviour cannot be provoked (exit statuses, endless output, a stop).
#include "split/RecoveryFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "support/Par2Packet.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"
#include "support/InEnglish.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
// Pieces are looked for in every folder below the index unless a test says otherwise.
constexpr PieceSearch kAll = PieceSearch::AllLevels;
using test::PathsNamedWithPrefix;
using test::PatternBytes;
using test::ReadFile;
using test::ReadTextFile;
using test::TempDir;
using test::WriteFile;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class Par2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Par2Options().program == "par2");
    ASSERT_EQ(std::system("command -v par2 >/dev/null"), 0)
        << "par2 is not installed (scripts/deps.sh installs it)";
  }

  // count pieces of 4000 bytes named set.000 ... (from set.<first>) beside the index, or under sub/
  // when given.
  void MakePieces(int count, const std::string& sub = "", int first = 0) {
    if (!sub.empty()) fs::create_directories(tmp / sub);
    for (int i = first; i < first + count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "set.%03d", i);
      const std::string rel = (sub.empty() ? "" : sub + "/") + name;
      AddPiece(rel, PatternBytes(4000, static_cast<uint32_t>(i + 1)));
    }
  }
  // A piece of the index: its file, its name in names, and its record in pieces.
  void AddPiece(const std::string& rel, const std::vector<uint8_t>& bytes) {
    WriteFile(tmp / rel, bytes);
    names.push_back(rel);
    pieces.push_back({NamePart(rel), static_cast<int64_t>(bytes.size())});
  }
  void Damage(const std::string& rel) {
    std::vector<uint8_t> bytes = ReadFile(tmp / rel);
    bytes[100] ^= 0x5A;
    bytes[2000] ^= 0xA5;
    WriteFile(tmp / rel, bytes);
  }
  // A stand-in for par2: a shell script with the given body.
  std::string FakeProgram(const std::string& body) {
    const std::string path = tools / "fake-par2";
    WriteFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  std::vector<std::string> Leftovers() const { return PathsNamedWithPrefix(tmp.path(), ".plova-"); }

  TempDir tmp;
  TempDir tools;  // outside the set's folder
  std::string index = tmp / "set.KPX";
  std::vector<std::string> names;
  std::vector<RecoveryPiece> pieces;
};

TEST(Par2Names, RecoveryFilesAreNamedAfterTheIndex) {
  const struct {
    const char* index;
    const char* recovery;
  } cases[] = {
      {"d/set.KPX", "d/set.par2"},   {"d/set", "d/set.par2"},
      {"set.v1.kpx", "set.v1.par2"}, {"d/x.par2", "d/x.par2.par2"},  // never the index itself
      {"d/.KPX", "d/.KPX.par2"},  // never ".par2", which par2 reads as "every .par2 file"
  };
  for (const auto& c : cases) EXPECT_EQ(RecoveryFilePath(c.index), c.recovery) << c.index;
}

TEST_F(Par2Test, RepairRestoresALostAndADamagedPieceByteForByte) {
  MakePieces(20);
  const Par2Result made = CreateRecoveryFiles(index, names, 10);
  ASSERT_TRUE(made.ok()) << DescribePar2Result(made);
  EXPECT_TRUE(fs::is_regular_file(tmp / "set.par2"));
  ASSERT_GE(made.files.size(), 2u);
  EXPECT_EQ(made.files.back(), tmp / "set.par2");
  for (const std::string& f : made.files) EXPECT_TRUE(fs::is_regular_file(f)) << f;
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
  EXPECT_EQ(VerifyRecoveryFiles(index, pieces, kAll).verdict, Par2Verdict::AllGood);

  const std::vector<uint8_t> lost = ReadFile(tmp / "set.003");
  const std::vector<uint8_t> whole = ReadFile(tmp / "set.007");
  fs::remove(tmp / "set.003");
  Damage("set.007");
  const Par2Result check = VerifyRecoveryFiles(index, pieces, kAll);
  EXPECT_EQ(check.verdict, Par2Verdict::Repairable) << check.output;
  EXPECT_EQ(DescribePar2Result(check), "可以用修復資料修復");
  ASSERT_EQ(check.targets.size(), 20u);
  for (const Par2Target& t : check.targets) {
    const Par2TargetState expected = t.name == "set.003"   ? Par2TargetState::Missing
                                     : t.name == "set.007" ? Par2TargetState::Damaged
                                                           : Par2TargetState::Found;
    EXPECT_EQ(t.state, expected) << t.name;
  }
  EXPECT_FALSE(fs::exists(tmp / "set.003"));  // a verify changes nothing

  const Par2Result repair = RepairFromRecoveryFiles(index, pieces, kAll);
  ASSERT_TRUE(repair.ok()) << DescribePar2Result(repair) << repair.output;
  EXPECT_EQ(ReadFile(tmp / "set.003"), lost);
  EXPECT_EQ(ReadFile(tmp / "set.007"), whole);
  // The damaged file is kept beside the repaired one, as par2 does; nothing else appears.
  EXPECT_EQ(repair.files, std::vector<std::string>{tmp / "set.007.1"});
  EXPECT_EQ(VerifyRecoveryFiles(index, pieces, kAll).verdict, Par2Verdict::AllGood);
}

TEST_F(Par2Test, TooLittleRecoveryDataIsNotRepairableAndChangesNothing) {
  MakePieces(20);
  ASSERT_TRUE(CreateRecoveryFiles(index, names, 10).ok());
  for (int i : {1, 2, 3, 4}) fs::remove(tmp / names[static_cast<size_t>(i)]);
  const Par2Result check = VerifyRecoveryFiles(index, pieces, kAll);
  EXPECT_EQ(check.verdict, Par2Verdict::NotRepairable);
  EXPECT_GT(check.blocksNeeded, 0);
  const Par2Result repair = RepairFromRecoveryFiles(index, pieces, kAll);
  EXPECT_EQ(repair.verdict, Par2Verdict::NotRepairable);
  EXPECT_EQ(DescribePar2Result(repair), "無法修復：還需要" + std::to_string(repair.blocksNeeded) + "個修復區塊");
  EXPECT_FALSE(fs::exists(tmp / names[1]));
}

// Pieces spread over subfolders are named relative to the index's folder, so par2 puts each
// repaired piece back where it was; a name beginning with "-" is a file, never an option.
TEST_F(Par2Test, PiecesInSubfoldersAndNamesLikeOptions) {
  MakePieces(10, "1");
  MakePieces(10, "2", 10);
  AddPiece("-r99", PatternBytes(3000, 77));
  ASSERT_TRUE(CreateRecoveryFiles(index, names, 15).ok());
  std::vector<std::string> stored;
  Par2Result r;
  ASSERT_TRUE(ReadRecoveryNames(index, stored, r)) << DescribePar2Result(r);
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(stored, sorted);

  const std::vector<uint8_t> lost = ReadFile(tmp / "2/set.014");
  const std::vector<uint8_t> option = ReadFile(tmp / "-r99");
  fs::remove(tmp / "2/set.014");
  Damage("-r99");
  ASSERT_TRUE(RepairFromRecoveryFiles(index, pieces, kAll).ok());
  EXPECT_EQ(ReadFile(tmp / "2/set.014"), lost);
  EXPECT_EQ(ReadFile(tmp / "-r99"), option);
  EXPECT_FALSE(fs::exists(tmp / "set.014"));
}

TEST_F(Par2Test, AMissingProgramNamesThePackageAndChangesNothing) {
  MakePieces(3);
  {
    const ScopedEnv noPath("PATH", "");
    const Par2Result made = CreateRecoveryFiles(index, names, 10);
    EXPECT_EQ(made.fault, Par2Fault::NotInstalled);
    EXPECT_EQ(DescribePar2Result(made), "找不到par2程式，請安裝「par2」套件");
    test::InEnglish english;
    EXPECT_EQ(DescribePar2Result(made), "The par2 program was not found; install the \"par2\" package");
  }
  EXPECT_FALSE(fs::exists(tmp / "set.par2"));
  EXPECT_EQ(Leftovers(), std::vector<std::string>());

  ASSERT_TRUE(CreateRecoveryFiles(index, names, 10).ok());
  fs::remove(tmp / "set.001");
  const ScopedEnv noPath("PATH", "");
  EXPECT_EQ(VerifyRecoveryFiles(index, pieces, kAll).fault, Par2Fault::NotInstalled);
  EXPECT_EQ(RepairFromRecoveryFiles(index, pieces, kAll).fault, Par2Fault::NotInstalled);
  EXPECT_FALSE(fs::exists(tmp / "set.001"));
}

// A program of that name lying in the set's folder is never what runs, whatever PATH holds.
TEST_F(Par2Test, AProgramInTheSetsFolderIsNeverRun) {
  MakePieces(3);
  ASSERT_TRUE(CreateRecoveryFiles(index, names, 10).ok());
  WriteFile(tmp / "par2", "#!/bin/sh\n: > '" + tmp / "par2.ran" + "'\n");  // no PATH needed
  chmod((tmp / "par2").c_str(), 0755);
  // "." and an empty entry both mean the current folder: the set's, as when a user works in it.
  const fs::path before = fs::current_path();
  fs::current_path(tmp.path());
  {
    const ScopedEnv relative("PATH", ".::");
    EXPECT_EQ(VerifyRecoveryFiles(index, pieces, kAll).fault, Par2Fault::NotInstalled);
  }
  EXPECT_FALSE(fs::exists(tmp / "par2.ran"));
  {
    // The stand-in does run when named from a full path: the test would notice it.
    const ScopedEnv absolute("PATH", tmp.path().c_str());
    const Par2Result r = VerifyRecoveryFiles(index, pieces, kAll);
    EXPECT_TRUE(fs::exists(tmp / "par2.ran")) << DescribePar2Result(r);
  }
  fs::current_path(before);
}

TEST_F(Par2Test, CreationRefusesWhatPar2WouldMishandle) {
  MakePieces(2);
  WriteFile(tmp / "a\\b", "data");
  WriteFile(tmp / "x", "data");
  const struct {
    std::vector<std::string> names;
    int percent;
    Par2Fault fault;
  } cases[] = {
      {{"set.000", "../set.001"}, 10, Par2Fault::UnsafeName},
      {{tmp / "set.000"}, 10, Par2Fault::UnsafeName},    // absolute
      {{"set.000", "a\\b"}, 10, Par2Fault::UnsafeName},  // par2 would leave it out without a word
      {{"x"}, 10, Par2Fault::UnsafeName},                // par2 0.8 aborts on a one-character name
      {{"set.000", "set.000"}, 10, Par2Fault::BadRequest},
      {{"set.000", "set.009"}, 10, Par2Fault::PieceUnreadable},
      {{"set.000"}, 0, Par2Fault::BadRequest},
      {{"set.000"}, 101, Par2Fault::BadRequest},
      {{}, 10, Par2Fault::BadRequest},
  };
  for (const auto& c : cases) {
    const Par2Result r = CreateRecoveryFiles(index, c.names, c.percent);
    EXPECT_EQ(r.verdict, Par2Verdict::Error);
    EXPECT_EQ(r.fault, c.fault) << DescribePar2Result(r);
  }
  EXPECT_FALSE(fs::exists(tmp / "set.par2"));
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

// A file description of name, 4000 bytes long (the pieces' length) unless told.
std::string FileDescPacket(const std::string& name, uint64_t length = 4000) {
  return test::Par2FileDesc(name, length);
}

// par2 writes the files its recovery files name: names that would leave the folder or go through
// a link are refused before par2 is started at all.
TEST_F(Par2Test, RecoveryFilesNamingFilesOutsideTheFolderAreRefused) {
  MakePieces(2);
  const std::string marker = tools / "ran";
  const std::string fake = FakeProgram("touch '" + marker + "'");
  fs::create_directories(tools / "elsewhere");
  WriteFile(tools / "elsewhere/secret", "secret");
  const struct {
    const char* what;
    std::string mainFile;     // content of set.par2
    std::string volume;       // content of set.vol00+01.par2, when not empty
    bool linkPiece = false;   // set.001 is a link to a file outside
    bool linkFolder = false;  // sub is a link to a folder outside
  } cases[] = {
      {"dot-dot", FileDescPacket("../secret"), ""},
      {"absolute", FileDescPacket(tools / "elsewhere/secret"), ""},
      {"in a volume only", FileDescPacket("set.000"), std::string(123, 'x') + FileDescPacket("../../x")},
      {"backslash", FileDescPacket("..\\secret"), ""},
      {"zero byte inside", FileDescPacket(std::string("set.000\0/../x", 13)), ""},
      {"link piece", FileDescPacket("set.001"), "", true},
      {"link folder", FileDescPacket("sub/secret"), "", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(tmp / "set.par2", c.mainFile);
    fs::remove(tmp / "set.vol00+01.par2");
    if (!c.volume.empty()) WriteFile(tmp / "set.vol00+01.par2", c.volume);
    fs::remove(tmp / "set.001");
    if (c.linkPiece) {
      fs::create_symlink(tools / "elsewhere/secret", tmp / "set.001");
    } else {
      WriteFile(tmp / "set.001", "piece");
    }
    fs::remove(tmp / "sub");
    if (c.linkFolder) fs::create_directory_symlink(tools / "elsewhere", tmp / "sub");
    Par2Options options;
    options.program = fake;
    for (const Par2Result& r : {VerifyRecoveryFiles(index, pieces, kAll, options),
                                RepairFromRecoveryFiles(index, pieces, kAll, options)}) {
      EXPECT_EQ(r.fault, Par2Fault::UnsafeName) << DescribePar2Result(r);
    }
    EXPECT_FALSE(fs::exists(marker));
  }
  // A recovery file that is itself a link is refused too.
  WriteFile(tmp / "set.par2", FileDescPacket("set.000"));
  fs::remove(tmp / "set.vol00+01.par2");
  fs::create_symlink(tools / "elsewhere/secret", tmp / "set.vol00+01.par2");
  EXPECT_EQ(VerifyRecoveryFiles(index, pieces, kAll).fault, Par2Fault::UnsafeName);
}

// par2 writes every file its recovery files describe: they may describe the index's pieces, each
// once and with the length the index gives it, and nothing else, or par2 never starts.
TEST_F(Par2Test, RecoveryFilesDescribingAnythingButThePiecesAreRefused) {
  MakePieces(2);
  fs::create_directories(tmp / "sub");
  WriteFile(tmp / "notes.txt", "mine");
  const std::string marker = tools / "ran";
  Par2Options options;
  options.program = FakeProgram("touch '" + marker + "'");
  const struct {
    const char* what;
    std::string mainFile;
    Par2Fault fault;
  } cases[] = {
      {"another file of the folder", FileDescPacket("set.000") + FileDescPacket("notes.txt", 4),
       Par2Fault::NotOfThisIndex},
      {"the index", FileDescPacket("set.KPX", 100), Par2Fault::NotOfThisIndex},
      {"a piece of another length", FileDescPacket("set.001", 3999), Par2Fault::NotOfThisIndex},
      {"a piece named twice", FileDescPacket("set.000") + FileDescPacket("sub/set.000"),
       Par2Fault::NotOfThisIndex},
      {"one name, two lengths", FileDescPacket("set.000") + FileDescPacket("set.000", 1),
       Par2Fault::UnsafeName},
      {"the pieces, one in a subfolder", FileDescPacket("set.000") + FileDescPacket("sub/set.001"),
       Par2Fault::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(tmp / "set.par2", c.mainFile);
    fs::remove(marker);
    for (const Par2Result& r : {VerifyRecoveryFiles(index, pieces, kAll, options),
                                RepairFromRecoveryFiles(index, pieces, kAll, options)}) {
      EXPECT_EQ(r.fault, c.fault) << DescribePar2Result(r);
      EXPECT_EQ(fs::exists(marker), c.fault == Par2Fault::None);
    }
  }
  // A piece may be named only where the piece search takes it for the piece: not below the
  // folder when it looks only beside the index, and not at another file of its name.
  WriteFile(tmp / "set.par2", FileDescPacket("set.000") + FileDescPacket("sub/set.001"));
  EXPECT_EQ(VerifyRecoveryFiles(index, pieces, PieceSearch::BesideIndex, options).foreign,
            Par2Foreign::OutOfReach);
  EXPECT_EQ(VerifyRecoveryFiles(index, pieces, PieceSearch::OneLevel, options).fault, Par2Fault::None)
      << "nothing at sub/set.001: par2 may put the piece there";
  AddPiece("sub/set.002", PatternBytes(4000, 9));
  WriteFile(tmp / "set.002", PatternBytes(4000, 8));  // found first: the file the job takes for it
  WriteFile(tmp / "set.par2", FileDescPacket("set.000") + FileDescPacket("sub/set.002"));
  const Par2Result elsewhere = VerifyRecoveryFiles(index, pieces, kAll, options);
  EXPECT_EQ(elsewhere.foreign, Par2Foreign::OutOfReach);
  EXPECT_EQ(elsewhere.foreignName, "sub/set.002");
  EXPECT_EQ(ReadFile(tmp / "sub/set.002"), PatternBytes(4000, 9));

  WriteFile(tmp / "set.par2", FileDescPacket("set.000") + FileDescPacket("sub/set.001"));
  EXPECT_EQ(DescribePar2Result(VerifyRecoveryFiles(index, {{"set.000", 4000}}, kAll, options)),
            "修復資料不屬於這個KPX檔案：「sub/set.001」不是KPX檔案的分割檔案");
  EXPECT_EQ(ReadTextFile(tmp / "notes.txt"), "mine");
}

// par2 leaves some files out without a word; recovery files that do not name every piece never
// replace the ones there.
TEST_F(Par2Test, RecoveryFilesThatLeaveAPieceOutAreNotPutInPlace) {
  MakePieces(2);
  WriteFile(tmp / "set.par2", "the old ones");
  WriteFile(tools / "made", FileDescPacket("set.000"));
  Par2Options options;
  options.program = FakeProgram("while [ \"$1\" != -- ]; do shift; done; cp '" + tools / "made" + "' \"$2\"");
  const Par2Result r = CreateRecoveryFiles(index, names, 10, options);
  EXPECT_EQ(r.fault, Par2Fault::Incomplete);
  EXPECT_EQ(DescribePar2Result(r), "par2程式漏掉了修復資料裡的檔案：「set.001」");
  EXPECT_EQ(ReadTextFile(tmp / "set.par2"), "the old ones");
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

TEST_F(Par2Test, ExitStatusesOfTheProgram) {
  WriteFile(tmp / "set.par2", "");  // names nothing: safe
  const struct {
    int status;
    Par2Verdict verify;
    Par2Verdict repair;
  } cases[] = {
      {0, Par2Verdict::AllGood, Par2Verdict::AllGood},
      {1, Par2Verdict::Repairable, Par2Verdict::Error},  // a repair never stops at "possible"
      {2, Par2Verdict::NotRepairable, Par2Verdict::NotRepairable},
      {3, Par2Verdict::Error, Par2Verdict::Error},
      {4, Par2Verdict::NotRepairable, Par2Verdict::NotRepairable},  // too little of the recovery files left
      {5, Par2Verdict::Error, Par2Verdict::Error},
  };
  for (const auto& c : cases) {
    Par2Options options;
    options.program = FakeProgram("echo \"Target: \\\"set.000\\\" - missing.\"; echo last words; exit " +
                                  std::to_string(c.status));
    const Par2Result v = VerifyRecoveryFiles(index, pieces, kAll, options);
    EXPECT_EQ(v.verdict, c.verify) << c.status;
    EXPECT_EQ(v.exitStatus, c.status);
    ASSERT_EQ(v.targets.size(), 1u);
    EXPECT_EQ(v.targets[0].name, "set.000");
    EXPECT_EQ(v.targets[0].state, Par2TargetState::Missing);
    const Par2Result r = RepairFromRecoveryFiles(index, pieces, kAll, options);
    EXPECT_EQ(r.verdict, c.repair) << c.status;
    if (r.verdict == Par2Verdict::Error) {
      EXPECT_EQ(r.fault, Par2Fault::ProgramFailed);
      EXPECT_EQ(DescribePar2Result(r), "par2程式執行失敗：par2程式的結束狀態是" + std::to_string(c.status) +
                                           ": Target: \"set.000\" - missing. / last words");
    }
  }
}

TEST_F(Par2Test, OutputIsBoundedAndASignalIsAFailure) {
  WriteFile(tmp / "set.par2", "");
  Par2Options options;
  options.program = FakeProgram("head -c 5000000 /dev/zero | tr '\\0' 'x'; echo; echo the end; kill -9 $$");
  const Par2Result r = VerifyRecoveryFiles(index, pieces, kAll, options);
  EXPECT_EQ(r.verdict, Par2Verdict::Error);
  EXPECT_EQ(r.fault, Par2Fault::ProgramFailed);
  EXPECT_EQ(r.exitStatus, std::nullopt);
  EXPECT_EQ(r.output.size(), Par2OutputLimit);
  EXPECT_EQ(r.output.substr(r.output.size() - 8), "the end\n");
  EXPECT_NE(r.detail.find("par2程式被信號9結束了"), std::string::npos) << r.detail;
}

// A stop ends the program at once; a stopped creation leaves neither recovery files nor
// temporaries, and the recovery files made before stay as they were.
TEST_F(Par2Test, StopEndsTheProgramAndLeavesNothingBehind) {
  MakePieces(3);
  ASSERT_TRUE(CreateRecoveryFiles(index, names, 10).ok());
  const std::string before = ReadTextFile(tmp / "set.par2");
  Par2Options options;
  // Writes the recovery file it is asked for, as par2 would begin to, then hangs.
  options.program = FakeProgram("while [ \"$1\" != -- ]; do shift; done; echo partial > \"$2\"; sleep 30");
  test::ScriptedHost host;
  host.stopAfterPolls = 1;
  options.host = &host;
  const auto start = std::chrono::steady_clock::now();
  const Par2Result r = CreateRecoveryFiles(index, names, 10, options);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(r.fault, Par2Fault::Stopped);
  EXPECT_EQ(ReadTextFile(tmp / "set.par2"), before);
  EXPECT_EQ(Leftovers(), std::vector<std::string>());

  host.polls = 0;
  EXPECT_EQ(VerifyRecoveryFiles(index, pieces, kAll, options).fault, Par2Fault::Stopped);
}

// A new recovery set replaces the old one whole: its volumes that the new set does not overwrite
// are removed, since any PAR2 tool would read them with the new ones. Other files stay, and so
// do the temporaries of a creation still running; those of a killed one go.
TEST_F(Par2Test, ANewSetReplacesTheVolumesOfTheOldOne) {
  MakePieces(20);
  ASSERT_TRUE(CreateRecoveryFiles(index, names, 40).ok());
  const std::vector<std::string> oldFiles = ExistingRecoveryFiles(index);
  WriteFile(tmp / "set.notes.par2", "mine");
  WriteFile(tmp / "set.vol900+01.par2", "not a PAR2 file");
  const std::string stale = ".plova-par2-0123456789abcdef";
  WriteFile(tmp / stale, "");
  WriteFile(tmp / (stale + ".vol000+01.par2"), "");

  WriteFile(tmp / "set.000", PatternBytes(4000, 99));  // another set: another recovery set id
  // A piece of the set named and made like an old volume is a piece all the same: it stays.
  const std::vector<uint8_t> lookalike = ReadFile(oldFiles.back());
  AddPiece("set.vol901+01.PAR2", lookalike);
  const Par2Result r = CreateRecoveryFiles(index, names, 5);
  ASSERT_TRUE(r.ok()) << DescribePar2Result(r);
  EXPECT_FALSE(r.removed.empty());
  for (const std::string& f : oldFiles) {
    const bool rewritten = std::find(r.files.begin(), r.files.end(), f) != r.files.end();
    const bool removed = std::find(r.removed.begin(), r.removed.end(), f) != r.removed.end();
    EXPECT_NE(rewritten, removed) << f;
  }
  EXPECT_TRUE(ReadFile(tmp / "set.vol901+01.PAR2") == lookalike) << "a piece of the set was removed";
  EXPECT_EQ(ReadTextFile(tmp / "set.notes.par2"), "mine");
  EXPECT_EQ(ReadTextFile(tmp / "set.vol900+01.par2"), "not a PAR2 file");
  EXPECT_EQ(Leftovers(), std::vector<std::string>());
  fs::remove(tmp / "set.vol900+01.par2");
  fs::remove(tmp / "set.notes.par2");
  EXPECT_EQ(VerifyRecoveryFiles(index, pieces, kAll).verdict, Par2Verdict::AllGood);
}

TEST_F(Par2Test, NoRecoveryFiles) {
  const Par2Result r = RepairFromRecoveryFiles(index, pieces, kAll);
  EXPECT_EQ(r.fault, Par2Fault::NoRecoveryFiles);
  EXPECT_EQ(DescribePar2Result(r), "沒有修復資料：找不到" + tmp / "set.par2");
  EXPECT_EQ(ExistingRecoveryFiles(index), std::vector<std::string>());
}

}  // namespace
}  // namespace plova
