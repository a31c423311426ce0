#include <gtest/gtest.h>

#include <cerrno>

#include "platform/Catalogue.h"
#include "platform/FailureCause.h"
#include "platform/Language.h"

namespace plova {
namespace {

TEST(Language, FirstSetVariableDecides) {
  struct Case {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language want;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, Language::Chinese},  // nothing set: the source language
      {nullptr, nullptr, nullptr, "zh_TW.UTF-8", Language::Chinese},
      {nullptr, nullptr, nullptr, "zh_CN", Language::Chinese},
      {nullptr, nullptr, nullptr, "C", Language::Chinese},
      {nullptr, nullptr, nullptr, "C.UTF-8", Language::Chinese},
      {nullptr, nullptr, nullptr, "POSIX", Language::Chinese},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", Language::English},
      {nullptr, nullptr, nullptr, "de_DE@euro", Language::English},
      {nullptr, nullptr, nullptr, "zhx_YY", Language::English},  // not zh
      {"en", nullptr, nullptr, "zh_TW.UTF-8", Language::English},
      {"zh_TW:en", nullptr, nullptr, "en_US.UTF-8", Language::Chinese},
      {":en", nullptr, nullptr, "zh_TW.UTF-8", Language::English},  // a list's first entry that is set
      {"", "", "", "en_GB.UTF-8", Language::English},                 // empty counts as unset
      {nullptr, "C.UTF-8", "en_US.UTF-8", "en_US.UTF-8", Language::Chinese},
      {nullptr, nullptr, "fr_FR.UTF-8", "zh_TW.UTF-8", Language::English},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageFor(c.language, c.lcAll, c.lcMessages, c.lang), c.want)
        << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
        << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// The catalogue of the build: English where it has a text, the source text in Chinese, the
// placeholders filled in the translation's order.
TEST(Catalogue, SpeaksTheChosenLanguage) {
  ASSERT_TRUE(UseLanguage(Language::English)) << "the build's English catalogue: " << CatalogueFile();
  EXPECT_EQ(Tr("%1無法開啟", "/tmp/x.KPX"), "/tmp/x.KPX: cannot open");
  EXPECT_EQ(Tr("沒有這個文字"), "沒有這個文字");  // not in the catalogue: the source text
  EXPECT_EQ(TrN("%1檔案制式標準再分割好了", "%1檔案制式標準再分割好了", 1, 1), "1 piece was made again");
  EXPECT_EQ(TrN("%1檔案制式標準再分割好了", "%1檔案制式標準再分割好了", 3, 3), "3 pieces were made again");
  ASSERT_TRUE(UseLanguage(Language::Chinese));
  EXPECT_EQ(Tr("%1無法開啟", "/tmp/x.KPX"), "/tmp/x.KPX無法開啟");
  EXPECT_EQ(TrN("%1檔案制式標準再分割好了", "%1檔案制式標準再分割好了", 3, 3), "3檔案制式標準再分割好了");
  // A value holding a placeholder is not filled again; a placeholder without a value stays.
  EXPECT_EQ(Tr("%1與%2", "%2", "b"), "%2與b");
  EXPECT_EQ(Tr("%1與%2", "a"), "a與%2");
}

// The system's reason in the chosen language: our own texts for the errors users meet (the C
// library's follow only a generated locale), the C library's English for any other.
TEST(Catalogue, ReasonsFollowTheLanguage) {
  struct Case {
    int error;
    const char* chinese;
    const char* english;
  };
  const Case cases[] = {
      {ENOENT, "沒有這個檔案或資料夾", "No such file or directory"},
      {EACCES, "沒有存取權限", "Permission denied"},
      {ENOSPC, "磁碟空間不足", "No space left on device"},
      {EDQUOT, "超過磁碟配額", "Disk quota exceeded"},
      {EROFS, "唯讀的檔案系統", "Read-only file system"},
      {EISDIR, "這是一個資料夾", "Is a directory"},
      {EXDEV, "不能跨檔案系統移動", "Invalid cross-device link"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReasonText(c.error), c.chinese);
    ASSERT_TRUE(UseLanguage(Language::English));
    EXPECT_EQ(ReasonText(c.error), c.english);
    ASSERT_TRUE(UseLanguage(Language::Chinese));
  }
  // One without a text of ours: the C library's, in its C locale whatever the process's locale.
  EXPECT_EQ(ReasonText(ECONNREFUSED), "Connection refused");
}

}  // namespace
}  // namespace plova
