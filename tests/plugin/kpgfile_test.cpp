/*
 * Tests the KPG plugin format from both ends: encoding and saving, loading with its checks,
 * extraction of single pictures, and the lighter rows shown in the catalogue. Many cases start
 * from one 410-byte sample that EncodePluginFile builds in memory, then change bytes at fixed
 * positions and look at the result, the message and the detail. Those positions hold for that
 * sample alone, so a change to its comment, extensions or picture sizes has to be carried into the
 * offset constants and the expected texts. Tests that touch the disk work in a temporary folder of
 * their own.
 */
#include "plugin/KpgFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::PatternBytes;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The editor's own example: three pictures of 100, 200 and 50 bytes and a 3-byte comment.
std::vector<KpgEntry> ThreePictures() {
  // The largest picture sits in the middle and the smallest at the end, so minEntrySize 50 and
  // maxEntrySize 200 come out right only if every entry is looked at. The extensions are all three
  // letters long, which gives each entry the same 9 bytes in front of its picture.
  return {{"jpg", PatternBytes(100, 1)}, {"png", PatternBytes(200, 2)}, {"gif", PatternBytes(50, 3)}};
}

// Encodes afresh on each call, so a test can damage its copy without spoiling the next case.
std::vector<uint8_t> SampleFile() { return EncodePluginFile("pic", ThreePictures()); }

// Stores the low byte first, as the two length fields of the format are: 0x7FFF becomes FF 7F.
// at() throws for a position outside the buffer, so a wrong offset fails the test instead of
// overwriting other memory.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

// Low byte first again: 50 is stored as 32 00 00 00. Negative fields are passed as their bit
// pattern, 0xFFFFFFFF for -1.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (size_t k = 0; k < 4; ++k) b.at(at + k) = static_cast<uint8_t>(v >> (8 * k));
}

// The bytes promote to int before the shift. Only the top one can reach the sign bit, so it alone
// is widened to uint32_t first.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (static_cast<uint32_t>(b.at(at + 3)) << 24);
}

// Positions in SampleFile().
constexpr size_t Table = 21;  // EntryOffsetTable
// Each position follows from the one before: 16 header bytes, 2 for the comment length and 3 for
// "pic" put the table at 21, and three slots of 4 bytes end at 33. An entry is 2 + 3 + 4 bytes
// plus its picture, so 33 + 109 = 142, 142 + 209 = 351 and 351 + 59 = 410.
constexpr size_t Entry0 = 33, Entry1 = 142, Entry2 = 351, FileSize = 410;

// Looks at the raw bytes instead of loading them, so a mistake shared by writer and reader cannot
// cancel itself out.
TEST(KpgWriter, LaysOutEntriesAsTheEditorDoes) {
  const std::vector<uint8_t> bytes = SampleFile();
  ASSERT_EQ(bytes.size(), FileSize);
  // After the 4-byte magic come the entry count, the smallest picture size and the largest one, 4
  // bytes each.
  EXPECT_EQ(Get32(bytes, 4), 3u);
  EXPECT_EQ(Get32(bytes, 8), 50u);
  EXPECT_EQ(Get32(bytes, 12), 200u);
  // The table slots hold positions counted from the start of the file, not from the table or from
  // the previous entry.
  EXPECT_EQ(Get32(bytes, Table), Entry0);
  EXPECT_EQ(Get32(bytes, Table + 4), Entry1);
  EXPECT_EQ(Get32(bytes, Table + 8), Entry2);

  // A picture without extension: an entry of 6 bytes plus the picture.
  const auto noExt = EncodePluginFile("", {{"", {0x42}}});
  // With no comment the table starts at 18 and its one slot ends at 22, which is the position it
  // holds. The entry is a zero extension length, a size of 1 and the byte 0x42, 29 bytes for the
  // whole file.
  EXPECT_EQ(noExt, (std::vector<uint8_t>{'K', 'P', 'G', 0, 1, 0, 0, 0, 1, 0, 0,   0, 1, 0, 0, 0, 0, 0,  //
                                         22,  0,   0,   0, 0, 0, 1, 0, 0, 0, 0x42}));
}

TEST(KpgWriter, RoundTripThroughTheDisk) {
  TempDir dir;
  const std::vector<KpgEntry> entries = ThreePictures();
  ASSERT_TRUE(WritePluginFile(dir / "Cats.KPG", "pic", entries).ok());
  // A name with this prefix would be a leftover of the save, lying beside the finished plugin.
  EXPECT_TRUE(test::PathsNamedWithPrefix(dir.path(), ".plova-").empty());

  // The name is given without its extension; LoadPlugin adds ".KPG" itself.
  PluginLoad load = LoadPlugin(dir.path(), "Cats");
  ASSERT_TRUE(load.ok()) << load.detail;
  EXPECT_TRUE(load.message.empty());
  // Refers into load, so load has to outlive the loop below.
  const LoadedPlugin& plugin = load.plugin;
  EXPECT_EQ(plugin.EntryCount(), 3);
  EXPECT_EQ(plugin.header().minEntrySize, 50);
  EXPECT_EQ(plugin.header().maxEntrySize, 200);
  EXPECT_EQ(plugin.Comment(), "pic");
  for (int i = 0; i < 3; ++i) {
    const KpgEntry& want = entries[static_cast<size_t>(i)];
    EXPECT_EQ(PluginEntryExt(plugin, i), want.ext);
    // This has to stop the test on a mismatch: the vector built below reads want.data.size() bytes
    // from a bare pointer and would run past a shorter entry.
    ASSERT_EQ(PluginEntrySize(plugin, i), static_cast<int32_t>(want.data.size()));
    const uint8_t* data = PluginEntryData(plugin, i);
    EXPECT_EQ(std::vector<uint8_t>(data, data + want.data.size()), want.data);
  }

  // Saving again replaces the file in one step.
  ASSERT_TRUE(WritePluginFile(dir / "Cats.KPG", "new", {{"png", {1, 2, 3}}}).ok());
  // A fresh load is needed here, since the first one still holds the three old pictures.
  PluginLoad again = LoadPlugin(dir.path(), "Cats");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.plugin.Comment(), "new");
  EXPECT_EQ(PluginEntrySize(again.plugin, 0), 3);
}

// A good plugin lies under the target name before each case, so a refusal must both report
// BadInput and leave that file unchanged byte for byte.
TEST(KpgWriter, RefusesWhatCannotMakeAValidPlugin) {
  TempDir dir;
  WriteFile(dir / "Old.KPG", SampleFile());
  struct Case {
    const char* what;
    std::string comment;
    std::vector<KpgEntry> entries;
    bool ok;
  };
  // Both limits are tried on each side: 32767 is the largest length a signed 16-bit field can
  // hold, and 255 is the longest extension taken. The extension with a zero byte needs an explicit
  // length of 3, because a plain literal would end at the zero.
  const std::vector<Case> cases = {
      {"no pictures", "c", {}, false},
      {"empty picture", "c", {{"jpg", {1}}, {"png", {}}}, false},
      {"longest comment", std::string(32767, 'c'), {{"jpg", {1}}}, true},
      {"comment too long", std::string(32768, 'c'), {{"jpg", {1}}}, false},
      {"longest extension", "c", {{std::string(255, 'e'), {1}}}, true},
      {"extension too long", "c", {{std::string(256, 'e'), {1}}}, false},
      {"slash", "c", {{"j/g", {1}}}, false},
      {"control character", "c", {{"jp\x01", {1}}}, false},
      {"zero byte", "c", {{std::string("j\0g", 3), {1}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PluginWrite written = WritePluginFile(dir / "Old.KPG", c.comment, c.entries);
    EXPECT_EQ(written.ok(), c.ok) << written.detail;
    if (c.ok) {
      EXPECT_TRUE(LoadPlugin(dir.path(), "Old").ok());
      // The accepted case has replaced the file, so the sample is put back for the next refusal to
      // be compared with.
      WriteFile(dir / "Old.KPG", SampleFile());
    } else {
      EXPECT_EQ(written.error, PluginWriteError::BadInput);
      EXPECT_EQ(ReadFile(dir / "Old.KPG"), SampleFile());
    }
  }
  // A missing parent folder is not made here; the write ends with CannotCreate.
  EXPECT_EQ(WritePluginFile(dir / "missing/New.KPG", "c", ThreePictures()).error,
            PluginWriteError::CannotCreate);
  EXPECT_TRUE(test::PathsNamedWithPrefix(dir.path(), ".plova-").empty());
}

// The last entry ends exactly at the last byte of the sample, so every shorter prefix has to be
// refused. No bytes at all count as Unreadable, a cut inside the header as NotPlugin and a later
// cut as Damaged.
TEST(KpgReader, TruncatedAtEveryByte) {
  const std::vector<uint8_t> full = SampleFile();
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE("cut " + std::to_string(cut));
    PluginLoad load =
        LoadPluginBytes(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(cut)), "Cats");
    EXPECT_FALSE(load.plugin.IsLoaded());
    if (cut == 0) {
      EXPECT_EQ(load.result, PluginLoadResult::Unreadable);
      EXPECT_EQ(load.message, "Cats沒有讀取出來");
      continue;
    }
    // The header check comes first: until the header is complete, nothing marks the bytes as a
    // plugin that could be damaged.
    EXPECT_EQ(load.result, cut < KpgHeaderSize ? PluginLoadResult::NotPlugin : PluginLoadResult::Damaged)
        << load.detail;
    EXPECT_EQ(load.message, "Cats不是外掛檔案");
  }
  // The uncut bytes must load, or the refusals above would prove nothing about the cuts.
  EXPECT_TRUE(LoadPluginBytes(full, "Cats").ok());
}

// Each damage is refused for its own reason (the detail says which check saw it), not by a later
// check that happens to trip over it.
TEST(KpgReader, RefusesDamagedFields) {
  using Edit = std::function<void(std::vector<uint8_t>&)>;
  struct Case {
    const char* what;
    // Changes a fresh sample in place. It gets the vector itself, so an edit can also make the
    // file longer.
    Edit edit;
    PluginLoadResult result;
    const char* reason;  // a part of the detail
  };
  const auto notPlugin = PluginLoadResult::NotPlugin;
  const auto damaged = PluginLoadResult::Damaged;
  const auto loaded = PluginLoadResult::Loaded;
  // The numbers in the reasons come from the sample. With a count of 4 the table ends at 21 + 16 =
  // 37, behind the first entry at 33. A slot holding 29 points before the real table end of 33. A
  // last picture of 51 bytes ends at 351 + 9 + 51 = 411, one past the file. Most edits change a
  // single field, so the other fields still pass their own checks.
  const std::vector<Case> cases = {
      {"magic of an index", [](auto& b) { b[2] = 'X'; }, notPlugin, "「KPG」標記"},
      {"magic without its zero", [](auto& b) { b[3] = ' '; }, notPlugin, "「KPG」標記"},
      {"no entries", [](auto& b) { Put32(b, 4, 0); }, notPlugin, "entryCount是0"},
      {"negative count", [](auto& b) { Put32(b, 4, 0xFFFFFFFF); }, notPlugin, "entryCount是-1"},
      {"huge count", [](auto& b) { Put32(b, 4, 0x7FFFFFFF); }, damaged, "位元組的表格"},
      // A fourth slot would cover the first entry, which then lies inside the table.
      {"count past the table", [](auto& b) { Put32(b, 4, 4); }, damaged, "第0個項目：位置33不在37.."},
      {"negative comment length", [](auto& b) { Put16(b, 16, 0x8000); }, damaged, "註解長度是-32768"},
      {"comment past the end", [](auto& b) { Put16(b, 16, 0x7FFF); }, damaged, "註解有32767位元組"},
      {"offset past the end", [](auto& b) { Put32(b, Table + 4, 0x7FFFFFFF); }, damaged,
       "第1個項目：位置2147483647不在"},
      {"negative offset", [](auto& b) { Put32(b, Table + 4, 0xFFFFFFFF); }, damaged, "第1個項目：位置-1不在"},
      {"offset into the header", [](auto& b) { Put32(b, Table, 0); }, damaged, "第0個項目：位置0不在"},
      {"offset into the table", [](auto& b) { Put32(b, Table, Table + 8); }, damaged,
       "第0個項目：位置29不在33.."},
      {"offset 3 bytes before the end", [](auto& b) { Put32(b, Table + 8, FileSize - 3); }, damaged,
       "第2個項目：檔案在項目裡就結束了"},
      {"negative extension length", [](auto& b) { Put16(b, Entry1, 0xFFFF); }, damaged,
       "第1個項目：副檔名長度是-1"},
      {"extension length above the limit", [](auto& b) { Put16(b, Entry1, 256); }, damaged,
       "第1個項目：副檔名長度是256"},
      // Within the limit, but longer than what is left of the file.
      {"extension past the end", [](auto& b) { Put16(b, Entry2, 255); }, damaged,
       "第2個項目：檔案在副檔名裡就結束了"},
      {"slash in the extension", [](auto& b) { b[Entry0 + 3] = '/'; }, damaged, "第0個項目：副檔名含有"},
      {"zero byte in the extension", [](auto& b) { b[Entry0 + 3] = 0; }, damaged, "第0個項目：副檔名含有"},
      {"line feed in the extension", [](auto& b) { b[Entry0 + 3] = '\n'; }, damaged,
       "第0個項目：副檔名含有"},
      {"unit separator in the extension", [](auto& b) { b[Entry0 + 3] = 0x1F; }, damaged,
       "第0個項目：副檔名含有"},
      {"DEL in the extension", [](auto& b) { b[Entry0 + 3] = 0x7F; }, damaged, "第0個項目：副檔名含有"},
      {"empty picture", [](auto& b) { Put32(b, Entry1 + 5, 0); }, damaged, "第1個項目：entryDataSize是0"},
      // The header agrees with the empty picture: only the size check itself stands in the way.
      {"empty picture the header agrees with",
       [](auto& b) {
         // The size field lies 5 bytes into the entry, behind the 2-byte length and the three
         // letters. The sizes are now 100, 0 and 50, so a smallest of 0 and a largest of 100 are
         // true.
         Put32(b, Entry1 + 5, 0);
         Put32(b, 8, 0);
         Put32(b, 12, 100);
       },
       damaged, "第1個項目：entryDataSize是0"},
      {"negative picture size", [](auto& b) { Put32(b, Entry1 + 5, 0x80000000); }, damaged,
       "第1個項目：entryDataSize是-2147483648"},
      {"huge picture size", [](auto& b) { Put32(b, Entry0 + 5, 0x7FFFFFFF); }, damaged, "第0個項目：資料在"},
      {"last picture one byte too long", [](auto& b) { Put32(b, Entry2 + 5, 51); }, damaged,
       "第2個項目：資料在411結束"},
      {"minEntrySize too small", [](auto& b) { Put32(b, 8, 49); }, damaged, "minEntrySize/maxEntrySize是49/200"},
      {"minEntrySize too large", [](auto& b) { Put32(b, 8, 51); }, damaged, "minEntrySize/maxEntrySize是51/200"},
      {"maxEntrySize too small", [](auto& b) { Put32(b, 12, 100); }, damaged, "minEntrySize/maxEntrySize是50/100"},
      {"maxEntrySize too large", [](auto& b) { Put32(b, 12, 0x7FFFFFFF); }, damaged, "minEntrySize/maxEntrySize"},
      // Entries are found through the table only: what lies between and behind them is no fault.
      {"bytes behind the last entry", [](auto& b) { b.insert(b.end(), 7, 0xEE); }, loaded, ""},
      {"two slots naming one entry",
       [](auto& b) {
         // The 200-byte picture is no longer named by any slot, which leaves sizes of 100, 100 and
         // 50. The largest size must drop to 100 as well, or the comparison with the header would
         // refuse the file.
         Put32(b, Table + 4, Entry0);
         Put32(b, 12, 100);
       },
       loaded, ""},
      {"Big5 bytes in the extension",
       [](auto& b) {
         // The second byte of this pair, 0x5C, is also the ASCII backslash. The extension check
         // must let it through, unlike the slash and the control bytes above.
         b[Entry0 + 2] = 0xA7;
         b[Entry0 + 3] = 0x5C;
       },
       loaded, ""},
      {"space in the extension", [](auto& b) { b[Entry0 + 3] = ' '; }, loaded, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = SampleFile();
    c.edit(bytes);
    PluginLoad load = LoadPluginBytes(bytes, "Cats");
    // The detail is printed on a mismatch because it names the check that spoke, which the result
    // alone does not.
    EXPECT_EQ(load.result, c.result) << load.detail;
    EXPECT_EQ(load.plugin.IsLoaded(), c.result == loaded);
    if (c.result != loaded) {
      // NotPlugin and Damaged share one message for the user; the two are told apart by the result
      // and the detail.
      EXPECT_EQ(load.message, "Cats不是外掛檔案");
      EXPECT_NE(load.detail.find(c.reason), std::string::npos) << load.detail;
    }
  }
}

TEST(KpgReader, LoadFailuresFromTheDisk) {
  TempDir dir;
  WriteFile(dir / "Empty.KPG", std::string());
  WriteFile(dir / "Good.KPG", SampleFile());
  WriteFile(dir / ".KPG", SampleFile());
  std::filesystem::create_directory(dir / "Folder.KPG");
  // Opening a pipe for reading normally waits until someone writes to it. The loader must come
  // back with CannotOpen instead of hanging the test.
  ASSERT_EQ(::mkfifo((dir / "Pipe.KPG").c_str(), 0600), 0);
  // Good.KPG lies one level above this folder, so "../Good" would load if the name were followed.
  // Its refusal is therefore not just a missing file.
  std::filesystem::create_directory(dir / "plugins");
  struct Case {
    // Relative to the test folder; empty means the test folder itself.
    const char* folder;
    std::string name;
    PluginLoadResult result;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "Missing", PluginLoadResult::CannotOpen, "Missing無法開啟"},
      {"", "Folder", PluginLoadResult::CannotOpen, "Folder無法開啟"},
      {"", "Pipe", PluginLoadResult::CannotOpen, "Pipe無法開啟"},
      {"", "Empty", PluginLoadResult::Unreadable, "Empty沒有讀取出來"},
      // The settings may hold any name: one leading out of the folder is not followed.
      {"plugins", "../Good", PluginLoadResult::CannotOpen, "../Good無法開啟"},
      // An empty name tries the file ".KPG" and names nothing in the message.
      {"plugins", "", PluginLoadResult::CannotOpen, "無法開啟"},
      {"", "", PluginLoadResult::Loaded, ""},
      // A Big5 name, as a Windows copy of the folder has it, is shown decoded.
      {"", "\xBF\xDF", PluginLoadResult::CannotOpen, "貓無法開啟"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = c.folder[0] ? dir / c.folder : dir.path();
    PluginLoad load = LoadPlugin(folder, c.name);
    EXPECT_EQ(load.result, c.result) << load.detail;
    // The message is compared whole, so a loaded case must have an empty one.
    EXPECT_EQ(load.message, c.message);
  }

  // Above the limit the file is refused before anything is read or allocated.
  PluginLoad large = LoadPlugin(dir.path(), "Good", static_cast<int64_t>(FileSize) - 1);
  EXPECT_EQ(large.result, PluginLoadResult::TooLarge);
  EXPECT_EQ(large.message, "外掛沒有讀入記憶體裡面喔");
  // The limit is inclusive: the 410-byte sample is refused at 409 and loads at 410.
  EXPECT_TRUE(LoadPlugin(dir.path(), "Good", static_cast<int64_t>(FileSize)).ok());
}

TEST(KpgReader, AccessorsCheckTheIndex) {
  PluginLoad load = LoadPluginBytes(SampleFile(), "Cats");
  ASSERT_TRUE(load.ok());
  const LoadedPlugin& plugin = load.plugin;
  EXPECT_EQ(PluginEntryOffset(plugin, 0), static_cast<int64_t>(Entry0));
  EXPECT_EQ(PluginEntryOffset(plugin, 2), static_cast<int64_t>(Entry2));
  EXPECT_EQ(PluginEntrySize(plugin, 0), 100);
  // 3 is the first index past the end. The two extremes would overflow an int if the index were
  // multiplied by the slot size before it is checked.
  for (int i : {3, -1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(i);
    // A bad index gives nullopt for the numbers, an empty string for the extension and null for
    // the data. An empty extension is also a valid value, so it cannot tell a caller that the
    // index was wrong.
    EXPECT_EQ(PluginEntryOffset(plugin, i), std::nullopt);
    EXPECT_EQ(PluginEntrySize(plugin, i), std::nullopt);
    EXPECT_EQ(PluginEntryExt(plugin, i), "");
    EXPECT_EQ(PluginEntryData(plugin, i), nullptr);
  }
  // A plugin that was never loaded answers like one without entries, so callers need no separate
  // check before asking.
  LoadedPlugin none;
  EXPECT_EQ(PluginEntrySize(none, 0), std::nullopt);
  EXPECT_EQ(PluginEntryExt(none, 0), "");
  EXPECT_EQ(none.Comment(), "");
  LoadedPlugin copy = plugin;
  // After Unload the accessors must fail as they do for a plugin that was never loaded, even for
  // index 0, which was valid a moment ago.
  copy.Unload();
  EXPECT_FALSE(copy.IsLoaded());
  EXPECT_EQ(PluginEntrySize(copy, 0), std::nullopt);
}

TEST(KpgPictures, ExtractionWritesEveryEntryUnderItsName) {
  TempDir dir;
  PluginLoad load =
      LoadPluginBytes(EncodePluginFile("c", {{"jpg", {1, 2}}, {"png", {3}}, {"", {4, 5, 6}}}), "Cats");
  ASSERT_TRUE(load.ok());
  // The last argument is true for the middle entry alone; the bytes expected below do not depend
  // on it.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(WritePluginPicture(load.plugin, dir.path(), "Cats", i, i == 1), PluginEntryWrite::Written) << i;
  EXPECT_EQ(ReadFile(dir / "Cats_00000.jpg"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(ReadFile(dir / "Cats_00001.png"), (std::vector<uint8_t>{3}));
  // The dot stays when the extension is empty, so the name ends in it.
  EXPECT_EQ(ReadFile(dir / "Cats_00002."), (std::vector<uint8_t>{4, 5, 6}));
  // An existing file of that name is replaced.
  ASSERT_EQ(WritePluginEntry(load.plugin, dir / "Cats_00000.jpg", 2, false), PluginEntryWrite::Written);
  EXPECT_EQ(ReadFile(dir / "Cats_00000.jpg"), (std::vector<uint8_t>{4, 5, 6}));

  // Index 3 is one past the last entry. The target path could be written, so the index alone
  // decides the result.
  EXPECT_EQ(WritePluginEntry(load.plugin, dir / "x", 3, false), PluginEntryWrite::NoSuchEntry);
  EXPECT_EQ(WritePluginPicture(load.plugin, dir.path(), "Cats", -1, false), PluginEntryWrite::NoSuchEntry);
  EXPECT_EQ(WritePluginEntry(load.plugin, dir / "missing/x", 0, false), PluginEntryWrite::CannotCreate);
}

TEST(KpgPictures, NamesFromOutsideStayInTheFolder) {
  // The index is padded to at least five digits and never cut: 7 becomes 00007, while 123456 keeps
  // its six digits.
  EXPECT_EQ(PluginPictureName("Cats", 7, "jpg"), "Cats_00007.jpg");
  EXPECT_EQ(PluginPictureName("Cats", 123456, "png"), "Cats_123456.png");
  struct Case {
    std::string plugin, ext, want;
  };
  // Each slash and each control byte, DEL included, becomes one underscore, while dots and spaces
  // stay. From "../../etc/passwd" comes ".._.._etc_passwd" behind "Cats_00000."; with no slash
  // left, its double dots are plain characters in a file name. The same is done to the plugin
  // name, as "../up" shows.
  const std::vector<Case> cases = {
      {"Cats", "../../etc/passwd", "Cats_00000..._.._etc_passwd"},
      {"Cats", "/abs", "Cats_00000._abs"},
      {"Cats", "..", "Cats_00000..."},
      {"Cats", std::string("jp\0g", 4), "Cats_00000.jp_g"},
      {"Cats", "j\npg\x1b[2J\x7f", "Cats_00000.j_pg_[2J_"},
      {"Cats", "a\x1f b", "Cats_00000.a_ b"},  // the last control byte goes, a space stays
      {"../up", "jpg", ".._up_00000.jpg"},
      {"", "", "_00000."},
  };
  for (const Case& c : cases) {
    const std::string name = PluginPictureName(c.plugin, 0, c.ext);
    EXPECT_EQ(name, c.want);
    // Besides the exact text, each result has to pass as a single path component, even the one
    // made from two empty strings.
    EXPECT_TRUE(IsSafeComponent(name)) << name;
  }

  // Whatever name the settings hold, the picture lands in the chosen folder.
  TempDir dir;
  // The target is one level down, so a followed "../escaped" would land in the temporary folder,
  // where the last check looks for it.
  std::filesystem::create_directory(dir / "out");
  PluginLoad load = LoadPluginBytes(EncodePluginFile("c", {{"jpg", {9}}}), "x");
  ASSERT_TRUE(load.ok());
  ASSERT_EQ(WritePluginPicture(load.plugin, dir / "out", "../escaped", 0, false), PluginEntryWrite::Written);
  EXPECT_EQ(ReadFile(dir / "out/.._escaped_00000.jpg"), (std::vector<uint8_t>{9}));
  EXPECT_FALSE(std::filesystem::exists(dir / "escaped_00000.jpg"));
}

TEST(KpgCatalogue, RowOfAPluginFile) {
  TempDir dir;
  // The comment goes in as raw Big5 bytes with a tab. The row hands back the same bytes, and
  // decoding and masking happen only when PluginRowCells makes the text to show.
  ASSERT_TRUE(WritePluginFile(dir / "my.set.KPG", "\xBF\xDF pics\t",
                              {{"jpg", PatternBytes(1)}, {"png", PatternBytes(1025)}})
                  .ok());
  const PluginRow row = ReadPluginRow(dir / "my.set.KPG");
  ASSERT_EQ(row.result, PluginRowResult::Read);
  // Only the last extension is taken off, so the dot inside the name survives.
  EXPECT_EQ(row.name, "my.set");
  EXPECT_EQ(row.comment, "\xBF\xDF pics\t");
  EXPECT_EQ(row.entryCount, 2);
  const auto cells = PluginRowCells(row);
  EXPECT_EQ(cells[0], "my.set");
  EXPECT_EQ(cells[1], "貓 pics?");  // decoded from Big5, the tab masked
  EXPECT_EQ(cells[2], "2");
  // Sizes are rounded up to whole KB: 1 byte shows as 1KB and 1025 bytes as 2KB.
  EXPECT_EQ(cells[3], "1KB～2KB");

  struct Range {
    int32_t low, high;
    const char* want;
  };
  // An exact multiple is not rounded further, so 1024 stays 1KB, and 0 stays 0KB. INT32_MAX gives
  // 2097152KB; adding 1023 before the division would overflow 32 bits there.
  for (const Range& r : std::vector<Range>{{1, 1025, "1KB～2KB"},
                                           {2048, 2048, "2KB～2KB"},
                                           {1024, 1024, "1KB～1KB"},
                                           {0, 0, "0KB～0KB"},
                                           {INT32_MAX, INT32_MAX, "2097152KB～2097152KB"}}) {
    EXPECT_EQ(PluginSizeRange(r.low, r.high), r.want);
  }
}

TEST(KpgCatalogue, RowsOfShortAndStrangeFiles) {
  const std::vector<uint8_t> good = SampleFile();
  // Gives the first n bytes of the sample; n must not exceed its 410 bytes.
  auto prefix = [&](size_t n) {
    return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n));
  };
  std::vector<uint8_t> wrongMagic = good;
  wrongMagic[0] = 'k';
  std::vector<uint8_t> noEntries = good;
  Put32(noEntries, 4, 0);
  // The catalogue takes the comment length unsigned; loading refuses it, the row is still shown.
  std::vector<uint8_t> longComment = good;
  Put16(longComment, 16, 0x8000);
  // 0x8000 is 32768 when read unsigned and -32768 when read signed. Growing the file to 18 + 32768
  // bytes makes the whole comment present, so the row cannot fail for being short.
  longComment.resize(18 + 0x8000, 'c');
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    PluginRowResult result;
  };
  // The cuts follow the order of reading: 16 header bytes, 2 for the comment length, then the
  // comment up to 21. A file that ends there has neither table nor pictures, yet its row is
  // complete, because a row needs nothing behind the comment.
  const std::vector<Case> cases = {
      {"empty", {}, PluginRowResult::ShortHeader},
      {"header cut", prefix(15), PluginRowResult::ShortHeader},
      {"header only", prefix(16), PluginRowResult::NoCommentLength},
      {"comment length cut", prefix(17), PluginRowResult::NoCommentLength},
      {"comment cut", prefix(20), PluginRowResult::ShortComment},
      {"wrong magic", wrongMagic, PluginRowResult::WrongMagic},
      {"comment only", prefix(21), PluginRowResult::Read},
      {"no entries", noEntries, PluginRowResult::Read},
      {"comment of 32768 bytes", longComment, PluginRowResult::Read},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "P.KPG", c.bytes);
    const PluginRow row = ReadPluginRow(dir / "P.KPG");
    EXPECT_EQ(row.result, c.result);
    // Parsing from memory must agree with reading the same bytes from disk. In the empty case
    // data() may be null, so the parser has to accept a null pointer with size 0.
    EXPECT_EQ(ParsePluginRow(c.bytes.data(), c.bytes.size(), dir / "P.KPG").result, c.result);
  }
  EXPECT_EQ(ReadPluginRow(dir / "Missing.KPG").result, PluginRowResult::CannotOpen);
  std::filesystem::create_directory(dir / "Folder.KPG");
  EXPECT_EQ(ReadPluginRow(dir / "Folder.KPG").result, PluginRowResult::CannotOpen);
  WriteFile(dir / "P.KPG", longComment);
  EXPECT_EQ(ReadPluginRow(dir / "P.KPG").comment.size(), 0x8000u);
  // The same file that gives a row is refused by the loader, so a listed plugin is not certain to
  // load.
  EXPECT_EQ(LoadPlugin(dir.path(), "P").result, PluginLoadResult::Damaged);
  WriteFile(dir / "P.KPG", noEntries);
  // An entry count of 0 is shown as it stands in the catalogue, while loading treats it as no
  // plugin at all.
  EXPECT_EQ(PluginRowCells(ReadPluginRow(dir / "P.KPG"))[2], "0");
  EXPECT_EQ(LoadPlugin(dir.path(), "P").result, PluginLoadResult::NotPlugin);
}

TEST(KpgCatalogue, ListsPluginFilesInNameOrder) {
  TempDir dir;
  // The ending is matched in any letter case and needs its dot: "KPG" and "nokpg" drop out, as
  // does a name with something behind ".KPG", while the bare ".KPG" is listed.
  for (const char* name : {"b.KPG", "A.kpg", "a.KPG", "c.Kpg", ".KPG", "x.KPG.bak", "KPG", "nokpg"}) {
    WriteFile(dir / name, std::string("x"));
  }
  std::filesystem::create_directory(dir / "Sub.KPG");  // no file: not listed
  // The link's target is relative to the folder the link lies in. A link to a plugin file is
  // listed under its own name.
  std::filesystem::create_symlink("b.KPG", dir / "Link.KPG");
  // The order goes by byte value: the dot first, then capitals, then small letters, so "Link.KPG"
  // comes before "a.KPG".
  EXPECT_EQ(ListPluginFiles(dir.path()),
            (std::vector<std::string>{".KPG", "A.kpg", "Link.KPG", "a.KPG", "b.KPG", "c.Kpg"}));
  // A missing folder and an empty path give an empty list, not an error.
  EXPECT_TRUE(ListPluginFiles(dir / "missing").empty());
  EXPECT_TRUE(ListPluginFiles("").empty());

  EXPECT_TRUE(SamePluginName("Cats", "cATS"));
  EXPECT_FALSE(SamePluginName("Cats", "Cat"));
  EXPECT_FALSE(SamePluginName("\xC3\xA9", "\xC3\x89"));  // only ASCII letters fold
}

TEST(KpgCatalogue, LoadsTheListedFileUnderTheRememberedName) {
  TempDir dir;
  ASSERT_TRUE(WritePluginFile(dir / "Cats.kpg", "c", {{"jpg", PatternBytes(3)}}).ok());
  // LoadPluginFile opens the path exactly as given, so the ".kpg" in small letters is found where
  // LoadPlugin would look for ".KPG". The second argument may differ from the file name in case,
  // and it supplies the name for messages.
  const PluginLoad load = LoadPluginFile(dir / "Cats.kpg", "cats");
  ASSERT_TRUE(load.ok()) << load.detail;
  EXPECT_EQ(PluginEntrySize(load.plugin, 0), 3);
  const PluginLoad missing = LoadPluginFile(dir / "Dogs.KPG", "Dogs");
  EXPECT_EQ(missing.result, PluginLoadResult::CannotOpen);
  EXPECT_EQ(missing.message, "Dogs無法開啟");
}

}  // namespace
}  // namespace plova
