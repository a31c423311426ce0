/*
 * Checks reading, editing and saving of INI files, mostly by writing exact bytes to a temporary
 * file, loading them and comparing the result. Edits are held in memory: Serialize shows the text
 * they lead to, and Save puts that text on disk. Many cases compare the whole serialized text and
 * not just single values, so a change to a neighbouring line, its order or its spelling also
 * fails. Where the disk matters, a second IniFile on the same path reads the data back.
 */
#include "platform/IniFile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace plova {
namespace {

using test::TempDir;

TEST(IniFile, MissingFileReadsAsDefaults) {
  TempDir dir;
  IniFile ini(dir / "none.INI");
  EXPECT_EQ(ini.ReadInteger("System", "tab", 0), 0);
  EXPECT_EQ(ini.ReadInteger("tab1", "sizeT", 250), 250);
  EXPECT_EQ(ini.ReadString("tab1", "fileExt", "*.pdf"), "*.pdf");
  EXPECT_TRUE(ini.ReadBool("tab4", "msg", true));
  EXPECT_FALSE(ini.ValueExists("System", "Left"));
  EXPECT_FALSE(ini.SectionExists("System"));
  // Asking for absent values must not add them: after all the reads above the text is still empty.
  EXPECT_EQ(ini.Serialize(), "");

  ASSERT_EQ(mkdir((dir / "folder.INI").c_str(), 0700), 0);  // a folder where the file should be
  EXPECT_EQ(IniFile(dir / "folder.INI").ReadInteger("s", "k", 9), 9);
}

TEST(IniFile, IntegersAndBools) {
  struct Case {
    const char* value;
    int expected;  // with the default 7
  } cases[] = {
      {"12", 12},
      {"-5", -5},
      {"+3", 3},
      {"  42  ", 42},
      {"\"15\"", 15},
      {"0", 0},
      {"12abc", 7},
      {"", 7},
      {"abc", 7},
      {"0x10", 7},
      {"- 1", 7},
      {"1 2", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 7},
      {"99999999999999999999", 7},
      {"18446744073709551621", 7},  // 2^64 + 5: no wrap-around into the range
      {"-18446744073709551621", 7},
  };
  // The default 7 is the result of no valid row, so getting 7 means the value was refused as a
  // whole. "12abc" gives 7, not 12, while surrounding spaces and a pair of quotes are taken off
  // first, so "  42  " gives 42. The limits of int are accepted and 2147483648, one more than the
  // largest, is not.
  TempDir dir;
  for (const Case& c : cases) {
    test::WriteFile(dir / "t.INI", std::string("[s]\r\nk=") + c.value + "\r\n");
    IniFile ini(dir / "t.INI");
    EXPECT_EQ(ini.ReadInteger("s", "k", 7), c.expected) << "'" << c.value << "'";
    // The key exists even when its value is empty or no number, so the default above comes from
    // the value, not from a missing key.
    EXPECT_TRUE(ini.ValueExists("s", "k"));
  }
  test::WriteFile(dir / "b.INI", "[s]\nzero=0\ntwo=2\nminus=-1\ntext=yes\n");
  IniFile ini(dir / "b.INI");
  EXPECT_FALSE(ini.ReadBool("s", "zero", true));
  EXPECT_TRUE(ini.ReadBool("s", "two", false)) << "any non-zero number is on";
  EXPECT_TRUE(ini.ReadBool("s", "minus", false));
  // The text is read with both defaults, since a fixed answer would satisfy one of the two calls.
  EXPECT_TRUE(ini.ReadBool("s", "text", true)) << "not a number: the default";
  EXPECT_FALSE(ini.ReadBool("s", "text", false));
}

TEST(IniFile, NamesAreCaseInsensitiveAndValuesTrimmed) {
  TempDir dir;
  test::WriteFile(dir / "t.INI", "[System]\r\n  Left = 5 \r\nname=\r\n[tab1]\r\nname='quoted'\r\n");
  IniFile ini(dir / "t.INI");
  EXPECT_EQ(ini.ReadInteger("SYSTEM", "left", -1), 5);
  EXPECT_TRUE(ini.ValueExists("system", "NAME"));
  EXPECT_EQ(ini.ReadString("System", "name", "default"), "") << "present but empty is not missing";
  EXPECT_EQ(ini.ReadString("tab1", "name", ""), "quoted");
  // The rewritten line loses its spaces and becomes "Left=9", though the call says LEFT. The
  // quotes around 'quoted' are dropped only for ReadString; the stored line keeps them.
  ini.WriteInteger("system", "LEFT", 9);
  EXPECT_EQ(ini.Serialize(), "[System]\r\nLeft=9\r\nname=\r\n[tab1]\r\nname='quoted'\r\n")
      << "an existing key keeps its spelling and place";

  // Every ASCII letter folds, A and Z included; the bytes just outside the letters do not.
  test::WriteFile(dir / "f.INI", "[az]\r\nabcdefghijklmnopqrstuvwxyz=1\r\n`{=2\r\n");
  IniFile folded(dir / "f.INI");
  EXPECT_EQ(folded.ReadInteger("AZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", -1), 1);
  // In ASCII "`{" is 0x60 0x7B and "@[" is 0x40 0x5B, exactly 0x20 apart like a small letter and
  // its capital. Folding by that bit alone would wrongly match them.
  EXPECT_FALSE(folded.ValueExists("az", "@["));
}

// Writing one key touches nothing else: comments, blank lines, unknown keys and their order stay.
TEST(IniFile, WritesKeepEverythingElseInPlace) {
  TempDir dir;
  std::string path = dir / "plova.INI";
  // LF, CR and CRLF each end a line on reading, and a last line without an end still counts.
  test::WriteFile(path,
                  "; kept comment\r\n"
                  "[System]\r\n"
                  "Left=1\r\n"
                  "Top=2\r\n"
                  "\r\n"
                  "[tab1]\n"     // LF only
                  "sizeF=3\r"    // CR only
                  "retired=x");  // no line end at all
  IniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("tab1", "sizeF", 0), 3);
  EXPECT_EQ(ini.ReadString("tab1", "retired", ""), "x");
  ini.WriteInteger("System", "Top", 20);
  ini.WriteInteger("System", "tab", 3);      // new key: after the last entry, before the blank line
  ini.WriteBool("tab1", "checkDir", true);   // new key at the end of the last section
  ini.WriteString("plugin", "name", "jpg");  // new section at the end
  // Line ends are the one thing that changes elsewhere: every line comes out with CRLF, even the
  // untouched "sizeF=3". The new section also gets a blank line before it.
  const std::string expected =
      "; kept comment\r\n"
      "[System]\r\n"
      "Left=1\r\n"
      "Top=20\r\n"
      "tab=3\r\n"
      "\r\n"
      "[tab1]\r\n"
      "sizeF=3\r\n"
      "retired=x\r\n"
      "checkDir=1\r\n"
      "\r\n"
      "[plugin]\r\n"
      "name=jpg\r\n";
  EXPECT_EQ(ini.Serialize(), expected);
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(test::ReadTextFile(path), expected);

  IniFile reread(path);
  EXPECT_EQ(reread.ReadInteger("System", "Top", 0), 20);
  EXPECT_EQ(reread.ReadString("plugin", "name", ""), "jpg");
}

TEST(IniFile, NewFileFromScratch) {
  TempDir dir;
  IniFile ini(dir / "new.INI");
  ini.WriteInteger("System", "Left", -1);
  ini.WriteString("tab1", "fileExt", "*.pdf");
  // Top is written after tab1 was begun, yet goes back to its own section, after Left and before
  // the blank line that separates the two.
  ini.WriteInteger("System", "Top", 4);
  EXPECT_EQ(ini.Serialize(), "[System]\r\nLeft=-1\r\nTop=4\r\n\r\n[tab1]\r\nfileExt=*.pdf\r\n");
}

TEST(IniFile, EraseSectionAndDeleteKey) {
  TempDir dir;
  test::WriteFile(dir / "t.INI",
                  "[tab3,]\r\nDelErrorFile=1\r\n[tab3]\r\nattr=1\r\npassword=x\r\n[TAB3,]\r\nmore=2\r\n");
  IniFile ini(dir / "t.INI");
  EXPECT_EQ(ini.ReadInteger("tab3,", "DelErrorFile", -1), 1);
  // The comma is part of the name, so "tab3," and "tab3" are different sections. "[TAB3,]" differs
  // only in case and goes too.
  ini.EraseSection("tab3,");
  ini.DeleteKey("tab3", "password");
  ini.DeleteKey("tab3", "absent");
  // Deleting from an absent section does nothing; in particular the attr of tab3 stays.
  ini.DeleteKey("absent", "attr");
  EXPECT_FALSE(ini.SectionExists("tab3,"));
  EXPECT_FALSE(ini.ValueExists("tab3", "password"));
  EXPECT_EQ(ini.Serialize(), "[tab3]\r\nattr=1\r\n") << "every copy of the section goes";
}

TEST(IniFile, ListsSectionsAndKeys) {
  TempDir dir;
  test::WriteFile(dir / "html.def",
                  "x=0\n[System]\nnum=2\n[Ptn0]\na=1\nb=2\nA=3\n;c=4\n[ptn0]\nd=5\n[Ptn1]\n");
  IniFile ini(dir / "html.def");
  // The line x=0 stands before any header and belongs to no listed section. "[ptn0]" repeats
  // "[Ptn0]" in other case, so the name appears once, in its first spelling.
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"System", "Ptn0", "Ptn1"}));
  // A repeats a and is listed once, ;c is a comment, and d is left out because it stands in the
  // second copy of the section.
  EXPECT_EQ(ini.KeyNames("PTN0"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(ini.KeyNames("Ptn1").empty());
  EXPECT_TRUE(ini.KeyNames("absent").empty());
}

TEST(IniFile, StringsReadBackAsWritten) {
  TempDir dir;
  std::string path = dir / "t.INI";
  // These are values that plain reading would change: outer spaces would be trimmed and a matching
  // pair of quotes removed. Writing has to protect them so that they come back exact.
  const std::vector<std::string> values = {"  padded  ", "\"quoted\"", "'x'",   "a=b;c",
                                           "分割 PLOVA", "",           "\"half"};
  {
    IniFile ini(path);
    for (size_t i = 0; i < values.size(); ++i) ini.WriteString("s", 'k' + std::to_string(i), values[i]);
    // Each CR and LF turns into one space, so "\r\n" leaves two. Otherwise the text after it would
    // read back as a System section of its own.
    ini.WriteString("s", "broken", "line\r\n[System]\nLeft=5");
    ASSERT_TRUE(ini.Save());
  }
  IniFile ini(path);
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(ini.ReadString("s", 'k' + std::to_string(i), "?"), values[i]);
  EXPECT_EQ(ini.ReadString("s", "broken", ""), "line  [System] Left=5") << "a value cannot add lines";
  EXPECT_FALSE(ini.SectionExists("System"));
}

// Values as a hand-edited file holds them: one quote alone is part of the value, a line
// beginning with ";" is a comment even when it holds "=", and a new key goes before the blank
// lines that end its section, however many there are.
TEST(IniFile, HandEditedLines) {
  TempDir dir;
  test::WriteFile(dir / "t.INI",
                  "\r\n\r\n[s]\r\nq1=\"\r\nq2=\"half\r\nq3=half'\r\nq4='mixed\"\r\n;k=1\r\n ;j=2\r\n\r\n\r\n"
                  "[t]\r\nx=1\r\n");
  IniFile ini(dir / "t.INI");
  const struct {
    const char* key;
    const char* value;
  } cases[] = {{"q1", "\""}, {"q2", "\"half"}, {"q3", "half'"}, {"q4", "'mixed\""}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadString("s", c.key, "?"), c.value) << c.key;
  // Both spellings are tried: the semicolon neither becomes part of a key nor is skipped to
  // uncover one, also with a space before it.
  for (const char* comment : {";k", "k", ";j", "j"}) {
    EXPECT_FALSE(ini.ValueExists("s", comment)) << comment;
  }
  EXPECT_EQ(ini.KeyNames("s"), (std::vector<std::string>{"q1", "q2", "q3", "q4"}));
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"s", "t"}));
  // The new key follows the last line that is not blank, here the comment ";j=2", and both blank
  // lines stay below it.
  ini.WriteInteger("s", "n", 5);
  EXPECT_EQ(ini.Serialize(),
            "\r\n\r\n[s]\r\nq1=\"\r\nq2=\"half\r\nq3=half'\r\nq4='mixed\"\r\n;k=1\r\n ;j=2\r\nn=5\r\n\r\n\r\n"
            "[t]\r\nx=1\r\n");

  // A section of blank lines alone takes its first key at its top.
  test::WriteFile(dir / "b.INI", "[a]\r\n\r\n\r\n[b]\r\n");
  IniFile blank(dir / "b.INI");
  blank.WriteString("a", "k", "v");
  EXPECT_EQ(blank.Serialize(), "[a]\r\nk=v\r\n\r\n\r\n[b]\r\n");
}

TEST(IniFile, UnwritableNamesAreIgnored) {
  TempDir dir;
  IniFile ini(dir / "t.INI");
  // Each name would break its line: "]" ends a header early, "=" cuts the key short, a leading
  // space is trimmed on reading and a line break starts a new line. The empty result also shows
  // that a refused key leaves no empty section behind.
  ini.WriteString("", "k", "v");
  ini.WriteString("a]b", "k", "v");
  ini.WriteString("s", "a=b", "v");
  ini.WriteString("s", " k", "v");
  ini.WriteString("s\n[x]", "k", "v");
  ini.WriteString("s", "", "v");
  // Such a line would read back as a comment or a section header: the value would be lost.
  ini.WriteString("s", ";k", "v");
  ini.WriteString("s", "[k", "v");
  EXPECT_EQ(ini.Serialize(), "");
}

TEST(IniFile, SaveReplacesTheFileInOneStep) {
  TempDir dir;
  std::string path = dir / "plova.INI";
  test::WriteFile(path, "\xEF\xBB\xBF[System]\nLeft=1\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  IniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("System", "Left", 0), 1) << "a byte-order mark does not hide the first section";
  ini.WriteInteger("System", "Left", 2);
  ASSERT_TRUE(ini.Save());
  // The byte-order mark is kept on saving, once and still in front, while the LF ends become CRLF.
  EXPECT_EQ(test::ReadTextFile(path), "\xEF\xBB\xBF[System]\r\nLeft=2\r\n");
  EXPECT_EQ(test::ModeOf(path), 0640u) << "the file keeps its permissions";

  std::vector<std::string> names;
  DIR* d = opendir(dir.path().c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d)) {
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  }
  closedir(d);
  EXPECT_EQ(names, std::vector<std::string>{"plova.INI"}) << "no temporary file left behind";

  // Loading and writing work without the parent folder, as they touch only memory. Save reports
  // the failure and does not make the folder.
  IniFile nowhere(dir / "missing/plova.INI");
  nowhere.WriteInteger("System", "Left", 1);
  EXPECT_FALSE(nowhere.Save());
}

}  // namespace
}  // namespace plova
