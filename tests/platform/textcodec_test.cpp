#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace plova {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(TextCodec, Utf8Validity) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"abc", true},
      {"分割", true},
      {"\xF0\x9F\x98\x80", true},   // outside the BMP
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xE5\x88", false},          // cut short
      {"\xA4\xC0\xB3\xCE", false},  // Big5 "分割"
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(TextCodec, Big5RoundTrip) {
  EXPECT_EQ(Utf8ToBig5("分割"), "\xA4\xC0\xB3\xCE");
  EXPECT_EQ(Big5ToUtf8("\xA4\xC0\xB3\xCE"), "分割");
  for (std::string text : {"分割", "結合錯誤", "復原正常完成", "分割正常完成。\n分割資料是 x.001", "許功蓋",
                           "PLOVA 版本 1.41", ""}) {
    std::string big5 = Utf8ToBig5(text);
    EXPECT_EQ(Big5ToUtf8(big5), text);
    EXPECT_EQ(DisplayText(big5), text);
    EXPECT_EQ(DisplayText(text), text) << "UTF-8 is shown as it is";
  }
}

TEST(TextCodec, UndecodableBytesBecomeReplacements) {
  EXPECT_EQ(Big5ToUtf8("a\xFFz"), "a" + kFffd + "z");
  EXPECT_EQ(Big5ToUtf8("ab\xA4"), "ab" + kFffd) << "a lead byte cut off at the end";
  EXPECT_EQ(Big5ToUtf8("\xA4 x"), kFffd + " x") << "a lead byte without a valid second byte";
  EXPECT_EQ(Big5ToUtf8(std::string("\xFF\xFF\xFF", 3)), kFffd + kFffd + kFffd);
  // Long input crosses the converter's buffer.
  std::string longBig5;
  for (int i = 0; i < 10000; ++i) longBig5 += "\xA4\xC0\xFF";
  std::string decoded = Big5ToUtf8(longBig5);
  EXPECT_EQ(decoded.size(), 10000u * 6);
  EXPECT_EQ(decoded.substr(0, 6), "分" + kFffd);

  EXPECT_EQ(Utf8ToBig5("a\xF0\x9F\x98\x80z"), "a?z") << "one '?' per character CP950 lacks";
  EXPECT_EQ(Utf8ToBig5("a\xFFz"), "a?z");
}

TEST(TextCodec, ShownTextMasksEveryControlCharacter) {
  struct Case {
    std::string stored;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"movie.avi", "movie.avi"},
      {"分割 x.001", "分割 x.001"},
      {"\xA4\xC0\xB3\xCE.001", "分割.001"},       // Big5, decoded
      {"\xA4\xA4\x1B[2J", "中?[2J"},              // Big5 with a control in it
      {std::string("a\0b\x01\x1F", 5), "a?b??"},  // C0
      {"red\x1B[31m", "red?[31m"},
      {"one\ntwo\tthree\r", "one?two?three?"},  // no line breaks or tabs either
      {"del\x7F", "del?"},                      // DEL
      {"\xC2\x80"
       "a\xC2\x85"
       "b\xC2\x9B"
       "2J\xC2\x9F",
       "?a?b?2J?"},                              // C1 as UTF-8
      {"\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},  // U+00A0 and é are no controls
      {"a\x9B", "a" + kFffd},                    // a lone C1 byte is no UTF-8: decoded, never shown raw
  };
  for (const Case& c : cases) EXPECT_EQ(ShownText(c.stored), c.shown) << c.stored;
}

// Messages made here: not decoded, and the line breaks and tabs they need can be kept.
TEST(TextCodec, MaskControlsKeepsWhatItIsTold) {
  EXPECT_EQ(MaskControls("a\nb\tc\rd\xC2\x85"
                         "e",
                         "\n\t"),
            "a\nb\tc?d?e");
  EXPECT_EQ(MaskControls("a\nb\tc"), "a?b?c");
  EXPECT_EQ(MaskControls("\xA4\xA4\x1B"
                         "x\xFF"),
            "\xA4\xA4?x\xFF");
}

TEST(TextCodec, ThousandsSeparators) {
  struct Case {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {1234567, "1,234,567"},
      {-1, "-1"},
      {-1000, "-1,000"},
      {-123456, "-123,456"},
      {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
      {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithThousands(c.value), c.text) << c.value;
}

}  // namespace
// Names that are not UTF-8 are stored as UTF-8 that gives them back byte for byte; UTF-8 names
// are stored as they are, and a text that is not UTF-8 is still a Windows set's Big5.
TEST(TextCodec, StoredNamesComeBackByteForByte) {
  const struct {
    std::string native;
    std::string stored;
  } cases[] = {
      {"movie.bin", "movie.bin"},
      {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},               // UTF-8 é: as it is
      {"caf\xE9\x40.txt", "caf\xEE\xBF\xA9@.txt"},          // Latin-1 é: a byte character
      {"\x80\xFF", "\xEE\xBE\x80\xEE\xBF\xBF"},             // both ends of the range
      {"\xC3", "\xEE\xBF\x83"},                             // a cut sequence
      {"a\xEE\xBE\x80", "a\xEE\xBF\xAE\xEE\xBE\xBE\xEE\xBE\x80"},  // U+EF80 itself: its bytes kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.native);
    const std::string stored = StoredName(c.native);
    EXPECT_EQ(stored, c.stored);
    EXPECT_TRUE(IsValidUtf8(stored));
    EXPECT_EQ(NativeName(stored), c.native);
  }
  EXPECT_EQ(NativeName("\xA4\xA4.bin"), "\xE4\xB8\xAD.bin");  // Big5 中, as a Windows set has it
  EXPECT_EQ(DisplayText("caf\xEE\xBF\xA9@.txt"), "caf\xEF\xBF\xBD@.txt");  // shown as U+FFFD
}

}  // namespace plova
