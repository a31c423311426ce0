// Sets of sources below 2 GiB keep their index byte for byte: the expected bytes below were
// written by the split before the large form existed, for the same inputs. A change of any
// field's width, order or value shows here first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "format/PiecePlanning.h"
#include "format/SetRandom.h"
#include "plugin/KpgFile.h"
#include "split/SplitPlain.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace plova {
namespace {

namespace fs = std::filesystem;
using test::PatternBytes;
using test::ReadFile;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

// Lower-case hex, two digits per byte, beginning at from; two holds both digits and the closing
// zero. A from at or past the end gives an empty string, so a missing tail shows as a mismatch.
std::string Hex(const std::vector<uint8_t>& bytes, size_t from = 0) {
  std::string out;
  char two[3];
  for (size_t i = from; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

// The source's time goes into the index as a local DOS time: pinned to UTC for the run.
class FixedZone {
 public:
  FixedZone() {
    // The old value is copied because setenv may invalidate the pointer from getenv. hadOld_ tells
    // an unset TZ from an empty one, so the destructor can restore either.
    if (const char* tz = std::getenv("TZ")) old_ = tz, hadOld_ = true;
    setenv("TZ", "UTC", 1);
    // The C library keeps its own copy of the zone; tzset makes it take up the changed variable.
    tzset();
  }
  ~FixedZone() {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};

// One split and the bytes it must leave. splitBy decides what size means: 2000 with Size asks for
// pieces of 2000 bytes, 3 with Count asks for three pieces.
struct PinnedCase {
  const char* name;
  bool disguised;
  bool scramble;
  const char* password;
  bool embed;
  SplitBy splitBy;
  const char* size;         // by size (Byte), or the piece count
  const char* expectedHex;  // the index file, or for an embedded set the last piece's tail
};

// googletest finds this by name and argument type; without it a failure would print the raw bytes
// of the struct.
void PrintTo(const PinnedCase& c, std::ostream* os) { *os << c.name; }

class IndexBytesTest : public ::testing::TestWithParam<PinnedCase> {};

// GCC 12 bug 105329: assigning a short literal to a std::string, once inlined, gives a bogus
// -Wrestrict in Release builds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST_P(IndexBytesTest, IndexIsAsBefore) {
  const PinnedCase& c = GetParam();
  FixedZone zone;
  TempDir tmp;
  fs::create_directory(tmp / "data");
  SplitRequest in;
  in.sourcePath = tmp / "movie.avi";
  in.indexPath = tmp / "movie.KPX";
  in.splitBy = c.splitBy;
  in.unit = SizeUnit::Byte;
  in.smallestSizeText = in.largestSizeText = c.size;
  in.pieceCountText = c.size;
  in.namePrefix = "m";
  in.extensionPattern = "*.dat";
  in.scramble = c.scramble;
  in.password = c.password;
  in.comment = "pinned note";
  in.embedIndex = c.embed;
  in.pluginName = "flowers";
  WriteFile(in.sourcePath, PatternBytes(5000, 11));
  // 2024-03-05 06:07:08 UTC.
  const timespec times[2] = {{1709618828, 0}, {1709618828, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, in.sourcePath.c_str(), times, 0), 0);

  PluginLoad load = LoadPluginBytes(
      EncodePluginFile("pictures", {{"png", PatternBytes(100, 1)}, {"jpg", PatternBytes(150, 2)}}),
      "flowers");
  ASSERT_TRUE(load.ok()) << load.detail;

  ScriptedHost host;
  RuntimeRandom runtimeRandom{1};
  SetRandom setRandom;
  SplitContext ctx{host, runtimeRandom, setRandom, tmp / "data", HtmlReseed::Keep, {}};
  ctx.plugin = &load.plugin;
  SplitOutputs out;
  if (c.disguised) {
    SplitDisguised(SplitMode::Full, in, ctx, out);
  } else {
    SplitPlain(SplitMode::Full, in, ctx, out);
  }
  ASSERT_EQ(host.Only().caption, "分割結束") << host.Only().text;

  if (!c.embed) {
    EXPECT_EQ(Hex(ReadFile(in.indexPath)), c.expectedHex);
    return;
  }
  const PieceEntry& last = out.pieces.entries.back();
  const std::vector<uint8_t> piece = ReadFile(tmp / ("m" + last.shortName + ".dat"));
  EXPECT_EQ(Hex(piece, static_cast<size_t>(last.dataSize)), c.expectedHex);
}
#pragma GCC diagnostic pop

// The last argument names each test after its case, so a case name may hold only letters, digits
// and underscores and must not repeat.
INSTANTIATE_TEST_SUITE_P(
    TodaysForm, IndexBytesTest,
    ::testing::Values(
        PinnedCase{"Plain", false, false, "", false, SplitBy::Size, "2000",
                   "4b5058008813000020000000e430655803000000000000000b0070696e6e6564206e6f746509006d6f7669652"
                   "e61766908006d3030302e646174d0070000c4f808006d3030312e646174d0070000e4ac08006d3030322e6461"
                   "74e8030000d6f78ce0"},
        PinnedCase{"ScrambledWithPassword", false, true, "secret", false, SplitBy::Count, "3",
                   "4b5058008813000020000000e430655803000000030020020b0070696e6e6564206e6f746509006d6f7669652"
                   "e617669ece15ebe2294ecd0e0f08eab7690d2a6ee6908006d3030302e64617483060000f6c808006d3030312e"
                   "64617483060000a95008006d3030322e6461748206000020ee8ce0"},
        PinnedCase{"Disguised", true, true, "", false, SplitBy::Size, "1500",
                   "4b5058008813000020000000e430655804000000030021000b0070696e6e6564206e6f746509006d6f7669652"
                   "e6176690700666c6f7765727308006d3030302e706e6778050000b300000000006400000008006d3030312e6a"
                   "7067460500007193010000009600000008006d3030322e706e67780500001421000000006400000008006d303"
                   "0332e6a706752030000a17e01000000960000008ce0"},
        PinnedCase{"Embedded", false, false, "pw", true, SplitBy::Count, "2",
                   "2f78c4dbe4291554ff94f946ee8e9c161a3776fdb6db442a97db1c537b3abaf0d92865ca9c47185a198bdfbe4"
                   "a49eab2283d9ab01e80a86e16b7b32b60d1ab42e8366c28f1eb5c0a3b30bee03d4f0abe6c4010371bcd86ea4a"
                   "4cfdafa8331554ef1475a664000000"}),
    [](const ::testing::TestParamInfo<PinnedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plova
