// plova-cli info on a last piece that carries the index: the same lines as for its KPX file,
// and the temporary index gone afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CliRun.h"
#include "format/EmbeddedIndex.h"
#include "format/KpxWriter.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::RunCli;
using test::TempDir;

// A copy of plova-cli in a folder of its own: the program keeps its data, and so its temporary
// index, beside itself, so the folder shows what it left behind.
class OwnCopy {
 public:
  OwnCopy() : previous_(test::CliPath()) {
    std::filesystem::copy_file(previous_, dir_ / "plova-cli");
    setenv("PLOVA_CLI", (dir_ / "plova-cli").c_str(), 1);
  }
  ~OwnCopy() { setenv("PLOVA_CLI", previous_.c_str(), 1); }

  // Everything in the program's folder besides the program.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      if (e.path().filename() != "plova-cli") names.push_back(e.path().filename().string());
    }
    return names;
  }

 private:
  TempDir dir_;
  std::string previous_;
};

KpxIndex DisguisedIndex() {
  KpxIndex index;
  index.header.sourceSize = 2500;
  index.header.pieceCount = 2;
  index.header.scramble = 3;
  index.header.flags = 0x0221;
  index.commentText = "holiday";
  index.sourceName = "trip.mp4";
  index.pluginName = "PICS";
  index.pieces = {{"trip.000", 2000, 0xBEEF, 3, 4096}, {"trip.001", 500, 0x0102, 0, 812}};
  index.sourceCrc = 0x5A5A;
  return index;
}

TEST(CliInfo, LastPieceWithEmbeddedIndex) {
  TempDir dir;
  OwnCopy cli;
  const KpxIndex index = DisguisedIndex();
  ASSERT_TRUE(WriteKpxIndexFile(dir / "trip.kpx", index));
  ASSERT_TRUE(WriteKpxIndexFile(dir / "embed.kpx", index));
  test::WriteFile(dir / "trip.001", test::PatternBytes(812 + 500));
  test::ScriptedHost host;
  ASSERT_EQ(EmbedIndex(dir / "trip.001", dir / "embed.kpx", false, host), EmbedResult::Done);

  const std::string listing =
      "1\ttrip.000\t2,000 Byte\tCRC BEEF\t偽裝頭端 3\t4,096 Byte\n"
      "2\ttrip.001\t500 Byte\tCRC 0102\t偽裝頭端 0\t812 Byte\n"
      "原始檔案的CRC：5A5A\n";
  test::CliResult kpx = RunCli({"info", dir / "trip.kpx"});
  EXPECT_EQ(kpx.status, 0);
  EXPECT_EQ(kpx.out,
            "檔名: trip.mp4\n"
            "大小: 2,500 Byte\n"
            "分割數目: 2 個\n"
            "附註: holiday\n"
            "旗標：0x0221\n"
            "分割種類：1（偽裝）\n"
            "金鑰：是\n"
            "密碼形式：2（摘要記錄）\n"
            "資料加工：3（隨機串流）\n"
            "外掛：PICS\n" +
                listing);

  test::CliResult piece = RunCli({"info", dir / "trip.001"});
  EXPECT_EQ(piece.status, 0);
  EXPECT_EQ(piece.err, "");
  const std::string extra = std::to_string(EncodeKpxIndex(index).size() + 4);
  const std::string head = kpx.out.substr(0, kpx.out.find("1\t"));
  EXPECT_EQ(piece.out, head + "埋入的KPX檔案：分割檔案最後的 " + extra + " Byte\n" + listing);
  EXPECT_TRUE(cli.Leftovers().empty());
}

TEST(CliInfo, DamagedEmbeddedIndexAndPlainPiece) {
  TempDir dir;
  OwnCopy cli;
  // The index ends where pluginName's length should be: the window's own message and caption.
  std::vector<uint8_t> bytes = EncodeKpxIndex(DisguisedIndex());
  bytes.resize(24 + 2 + 7 + 2 + 8 + 1);
  test::WriteFile(dir / "cut.kpx", bytes);
  test::WriteFile(dir / "trip.001", test::PatternBytes(100));
  test::ScriptedHost host;
  ASSERT_EQ(EmbedIndex(dir / "trip.001", dir / "cut.kpx", false, host), EmbedResult::Done);
  test::CliResult r = RunCli({"info", dir / "trip.001"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, r.out.find("旗標：")),
            "檔名: trip.mp4\n大小: 2,500 Byte\n分割數目: 2 個\n附註: holiday\n");
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "資訊檢查錯誤  : KPX檔案無法開啟");
  EXPECT_EQ(r.err.substr(r.err.find('\n') + 1, (dir / "trip.001").size()), dir / "trip.001");
  EXPECT_TRUE(cli.Leftovers().empty());

  // A piece without an index is no index: one clear line, exit 1.
  test::WriteFile(dir / "trip.000", test::PatternBytes(100));
  r = RunCli({"info", dir / "trip.000"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "資訊檢查錯誤: " + (dir / "trip.000") + ": 不是KPX檔案(沒有「KPX」標記)\n");
  EXPECT_TRUE(cli.Leftovers().empty());
}

// A plugin name no writer makes (a "/" and a control character in it) is shown, escaped, with the
// pieces' header fields, and named in the message as damage.
TEST(CliInfo, PluginNameThatIsNoFileName) {
  TempDir dir;
  KpxIndex index = DisguisedIndex();
  index.pluginName = "../P\nX";
  ASSERT_TRUE(WriteKpxIndexFile(dir / "trip.kpx", index));
  test::CliResult r = RunCli({"info", dir / "trip.kpx"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("外掛：../P?X\n1\ttrip.000\t2,000 Byte\tCRC BEEF\t偽裝頭端 3\t4,096 Byte\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("pluginName：不是單純的檔名"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace plova
