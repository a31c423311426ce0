#include "platform/LineFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace plova {
namespace {

using Lines = std::vector<std::string>;

TEST(LineFile, SplitsAtEveryKindOfLineEnd) {
  struct Case {
    const char* text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},      // a last line without a terminator counts
      {"a\r\n", {"a"}},  // nothing after the last terminator: no entry
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},  // an empty line inside is an entry
      {"a\rb\r", {"a", "b"}},
      {"\r\n", {""}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\n\r", {"a", ""}},  // LF then CR: two line ends
      {"a\r\r\nb", {"a", "", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

TEST(LineFile, WriteAndReadBack) {
  test::TempDir dir;
  std::string path = dir / "kpxcmnt.txt";
  EXPECT_EQ(ReadLines(path), Lines{}) << "a missing list is empty";

  ASSERT_TRUE(WriteLinesAtomic(path, {"分割", "", "two\nlines", "last"}));
  auto bytes = test::ReadFile(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "分割\r\n\r\ntwo lines\r\nlast\r\n");
  EXPECT_EQ(ReadLines(path), (Lines{"分割", "", "two lines", "last"}));

  ASSERT_TRUE(WriteLinesAtomic(path, {}));
  EXPECT_TRUE(test::ReadFile(path).empty());
  EXPECT_FALSE(WriteLinesAtomic(dir / "missing/list.txt", {"x"}));
}

}  // namespace
}  // namespace plova
