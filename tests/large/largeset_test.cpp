// Sources of 2 GiB and more, as sparse files (no disk is filled for the source; the pieces and
// restored files are real). A few blocks of data are written into each source, at its start,
// across the 2 GiB mark and at its end, so that a piece boundary or an offset cut to 32 bits
// shows in the bytes; everything else reads as zeros and is covered by the checksums the join
// verifies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "format/EmbeddedIndex.h"
#include "format/KpxReader.h"
#include "format/PiecePlanning.h"
#include "format/SetRandom.h"
#include "inspect/IndexInspection.h"
#include "join/JoinTypes.h"
#include "join/RunSetJob.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "plugin/KpgFile.h"
#include "split/CrcList.h"
#include "split/ReSplit.h"
#include "split/SplitPlain.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::PatternBytes;
using test::ReadFile;
using test::ReadTextFile;
using test::ScriptedHost;
using test::TempDir;

constexpr int64_t GiB = int64_t{1} << 30;

std::vector<uint8_t> ReadAt(const std::string& path, int64_t offset, size_t n) {
  std::vector<uint8_t> bytes(n);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  if (fd < 0) return {};
  const ssize_t got = ::pread(fd, bytes.data(), n, offset);
  ::close(fd);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

// True when the two files hold the same bytes, compared in blocks.
bool SameFiles(const std::string& a, const std::string& b) {
  if (fs::file_size(a) != fs::file_size(b)) return false;
  const int64_t size = static_cast<int64_t>(fs::file_size(a));
  constexpr size_t Block = 8 << 20;
  for (int64_t at = 0; at < size; at += Block) {
    if (ReadAt(a, at, Block) != ReadAt(b, at, Block)) return false;
  }
  return true;
}

struct Mark {
  int64_t offset;
  std::vector<uint8_t> bytes;
};

// A sparse file of size bytes with the marks written into it.
std::vector<Mark> MakeSource(const std::string& path, int64_t size) {
  std::vector<Mark> marks;
  for (int64_t at : {int64_t{0}, LargeSourceSize - 10, size - 4096}) {
    if (at < 0 || at + 4096 > size) continue;
    marks.push_back({at, PatternBytes(4096, static_cast<uint32_t>(at))});
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(::ftruncate(fd, size), 0);
  for (const Mark& m : marks) {
    EXPECT_EQ(::pwrite(fd, m.bytes.data(), m.bytes.size(), m.offset), static_cast<ssize_t>(m.bytes.size()));
  }
  ::close(fd);
  return marks;
}

class LargeSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data);
    fs::create_directories(out);
    in.sourcePath = tmp / "disk.img";
    in.indexPath = tmp / "disk.KPX";
    in.unit = SizeUnit::MByte;
    in.smallestSizeText = in.largestSizeText = "1024";
    in.namePrefix = "disk";
    in.extensionPattern = "*.dat";
    in.pluginName = "flowers";
  }

  // Runs the split; true when it reported its success.
  bool Split(SplitMode mode = SplitMode::Full, const LoadedPlugin* plugin = nullptr) {
    host = ScriptedHost{};
    RuntimeRandom runtime(3);
    SplitContext ctx{host, runtime, rng, data, HtmlReseed::Keep, {}};
    ctx.plugin = plugin;
    splitOut = SplitOutputs{};
    plugin ? SplitDisguised(mode, in, ctx, splitOut) : SplitPlain(mode, in, ctx, splitOut);
    const bool done = host.reports.size() == 1 && host.reports[0].caption == "分割結束";
    if (!done) ADD_FAILURE() << (host.reports.empty() ? "no report" : host.reports[0].text);
    return done;
  }

  // Runs a join-tab job on index; its report lines are left in report.
  void RunJob(JoinMode mode, const std::string& index) {
    host = ScriptedHost{};
    host.yesNoAnswers = {false};  // a clean check does not go on to a join
    job.indexPath = index;
    ReportLines lines;
    JoinContext ctx{host, rng, lines, {}, {}};
    jobOut = JoinOutputs{};
    RunSetJob(mode, job, ctx, jobOut);
    report = lines.lines;
  }

  // Every piece "○：", and the check's summary after them.
  void ExpectCleanCheck(size_t pieces) {
    ASSERT_EQ(report.size(), pieces + 5);
    for (size_t i = 0; i < pieces; ++i) EXPECT_EQ(report[i].rfind("○：", 0), 0u) << report[i];
    EXPECT_EQ(jobOut.checkNormal, static_cast<int>(pieces));
  }

  // The restored file is the source: its length, the whole-file check against SourceCrc, and
  // the marks.
  void ExpectRestored(const std::string& path, int64_t size, const std::vector<Mark>& marks) {
    ASSERT_TRUE(jobOut.verifyResult.has_value());
    EXPECT_EQ(*jobOut.verifyResult, VerifyResult::Verified);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(path)), size);
    for (const Mark& m : marks) EXPECT_EQ(ReadAt(path, m.offset, m.bytes.size()), m.bytes) << m.offset;
  }

  std::string PiecePath(size_t i, const std::string& ext = ".dat") const {
    return tmp / (in.namePrefix + splitOut.pieces.entries[i].shortName + ext);
  }

  TempDir tmp;
  const std::string data = tmp / "data";
  const std::string out = tmp / "out";
  ScriptedHost host;
  SetRandom rng;
  SplitRequest in;
  SplitOutputs splitOut;
  JoinRequest job;
  JoinOutputs jobOut;
  std::vector<std::string> report;
};

// One byte below 2 GiB is today's form, byte for byte as ever; 2 GiB is the large form, plain
// or disguised.
TEST_F(LargeSetTest, TheBoundaryChoosesTheFormExactly) {
  PluginLoad load = LoadPluginBytes(EncodePluginFile("p", {{"png", PatternBytes(100, 1)}}), "flowers");
  ASSERT_TRUE(load.ok());
  in.smallestSizeText = in.largestSizeText = "1025";  // two pieces, with a picture or without
  struct Case {
    int64_t size;
    bool disguised;
    int kind;
    uint32_t sizeField;
  } cases[] = {
      {LargeSourceSize - 1, false, PlainSet, 0x7FFFFFFF},
      {LargeSourceSize, false, LargePlainSet, 0xFFFFFFFF},
      {LargeSourceSize, true, LargeDisguisedSet, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    MakeSource(in.sourcePath, c.size);
    ASSERT_TRUE(Split(SplitMode::IndexOnly, c.disguised ? &load.plugin : nullptr));
    const std::vector<uint8_t> bytes = ReadFile(in.indexPath);
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(bytes[22] & SetKindMask, c.kind);
    EXPECT_EQ(static_cast<uint32_t>(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24), c.sizeField);
    const KpxIndex index = ReadKpxIndex(in.indexPath);
    ASSERT_TRUE(index.ok()) << DescribeKpxFault(index.fault);
    EXPECT_EQ(index.header.sourceSize, c.size);
    ASSERT_EQ(index.pieces.size(), 2u);
    int64_t sum = 0;
    for (const PieceRecord& r : index.pieces) sum += r.dataSize;
    EXPECT_EQ(sum, c.size);
    // Header, texts (comment empty, "disk.img", "flowers"), records of 2 + 11 + 4 or 8 + 2 (+ 8) bytes.
    const size_t record = 2 + 11 + (c.kind == PlainSet ? 4 : 8) + 2 + (c.disguised ? 8 : 0);
    EXPECT_EQ(bytes.size(),
              (c.kind == PlainSet ? 24u : 32u) + 2 + (2 + 8) + (c.disguised ? 2 + 7 : 0) + 2 * record + 2);
  }
}

// A plain set of 4 GiB and 5 bytes: split with a CRC list, checked, joined back (the join checks
// the restored file against the source's CRC) and deleted. The last piece holds 5 bytes, so the
// offsets past 4 GiB matter.
TEST_F(LargeSetTest, PlainSetRoundTrips) {
  const int64_t size = (int64_t{1} << 32) + 5;
  const std::vector<Mark> marks = MakeSource(in.sourcePath, size);
  in.writeCrcList = true;
  ASSERT_TRUE(Split());
  const KpxIndex index = ReadKpxIndex(in.indexPath);
  ASSERT_TRUE(index.ok()) << DescribeKpxFault(index.fault);
  EXPECT_EQ(index.header.setKind(), LargePlainSet);
  ASSERT_EQ(index.pieces.size(), 5u);
  EXPECT_EQ(index.pieces[4].dataSize, 5);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(static_cast<int64_t>(fs::file_size(PiecePath(i))), GiB);
  // The totals are 64-bit.
  const std::string list = ReadTextFile(CrcListPath(in.indexPath));
  EXPECT_NE(list.find("disk004.dat  "), std::string::npos);
  EXPECT_NE(list.find("  1,073,741,824\r\n"), std::string::npos);
  EXPECT_NE(list.find("總計  5 個檔案4,294,967,301 Bytes\r\n"), std::string::npos) << list;

  RunJob(JoinMode::Check, in.indexPath);
  ExpectCleanCheck(5);
  EXPECT_EQ(jobOut.indexValues[1], "4,294,967,301 Byte");

  job.restoreIntoFolder = true;
  job.restoreFolder = out;
  RunJob(JoinMode::Join, in.indexPath);
  EXPECT_EQ(host.Only().text, "復原正常完成");
  ExpectRestored(out + "/disk.img", size, marks);
  fs::remove(out + "/disk.img");

  RunJob(JoinMode::Delete, in.indexPath);
  EXPECT_EQ(host.Only().text, "全部刪除完成");
  for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(fs::exists(PiecePath(i)));
}

// A disguised, scrambled and protected set of 5 GiB with its index in the last piece: the
// inspection shows it, a check from the last piece passes, the join restores the source, the
// headers come out, and a re-split makes a middle piece and the last one (index included) byte
// for byte again.
TEST_F(LargeSetTest, DisguisedScrambledEmbeddedSetRoundTrips) {
  const int64_t size = 5 * GiB;
  const std::vector<Mark> marks = MakeSource(in.sourcePath, size);
  PluginLoad load = LoadPluginBytes(
      EncodePluginFile("p", {{"png", PatternBytes(100, 1)}, {"jpg", PatternBytes(150, 2)}}), "flowers");
  ASSERT_TRUE(load.ok());
  in.scramble = true;
  in.password = "secret";
  in.embedIndex = true;
  in.writeCrcList = true;
  ASSERT_TRUE(Split(SplitMode::Full, &load.plugin));
  const size_t count = splitOut.pieces.entries.size();
  ASSERT_EQ(count, 6u);  // five of 1 GiB with their pictures, and what the pictures left over
  std::vector<std::string> pieces;
  for (size_t i = 0; i < count; ++i) pieces.push_back(PiecePath(i, i % 2 == 0 ? ".png" : ".jpg"));
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(pieces[0])), GiB);
  const std::string last = pieces.back();
  EXPECT_FALSE(fs::exists(in.indexPath));
  const std::string list = ReadTextFile(CrcListPath(in.indexPath));
  int64_t total = 0;
  for (const std::string& p : pieces) total += static_cast<int64_t>(fs::file_size(p));
  EXPECT_NE(list.find("Total  6 Files  " + WithThousands(total) + " Bytes\r\n"), std::string::npos) << list;

  ScriptedHost quiet;
  const InspectionResult shown = InspectIndex({last, InspectionTab::ReSplit}, quiet);
  EXPECT_TRUE(quiet.reports.empty());
  EXPECT_EQ(shown.header.setKind(), LargeDisguisedSet);
  EXPECT_EQ(shown.values[RowSourceSize], "5,368,709,120 Byte");
  ASSERT_EQ(shown.pieces.size(), count);

  RunJob(JoinMode::Check, last);
  ExpectCleanCheck(count);

  job.restoreIntoFolder = true;
  job.restoreFolder = out;
  job.password = "secret";
  RunJob(JoinMode::Join, last);
  EXPECT_EQ(host.Only().text, "復原正常完成");
  ExpectRestored(out + "/disk.img", size, marks);
  fs::remove(out + "/disk.img");

  job.extractHeaders = true;
  RunJob(JoinMode::Join, last);
  EXPECT_EQ(host.Only().text, "復原正常完成");
  EXPECT_EQ(ReadFile(out + "/__flowers_00001.jpg"), PatternBytes(150, 2));
  job.extractHeaders = false;

  ReSplitRequest again;
  again.indexPath = last;
  again.sourcePath = in.sourcePath;
  again.ticked.assign(count, false);
  again.ticked[1] = again.ticked[count - 1] = true;
  again.destination = ReSplitDestination::Folder;
  again.destFolder = out;
  again.password = "secret";
  again.pluginName = "flowers";
  host = ScriptedHost{};
  ReSplitContext resplitCtx{host, rng, &load.plugin, {}};
  ReSplitOutputs made;
  ReSplit(again, resplitCtx, made);
  EXPECT_EQ(host.Only().text, "2檔案制式標準再分割好了");
  for (size_t i : {size_t{1}, count - 1}) {
    const std::string remade = out + "/" + NamePart(pieces[i]);
    EXPECT_TRUE(SameFiles(remade, pieces[i])) << remade;
  }
}

}  // namespace
}  // namespace plova
