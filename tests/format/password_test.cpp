#include "format/Password.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "format/Crc16.h"
#include "format/Md5.h"

namespace plova {
namespace {

using namespace std::string_literals;

TEST(DecodeHexPassword, Cases) {
  struct Case {
    std::string text;
    std::string decoded;
  } cases[] = {
      {"", ""},
      {"secret", "secret"},
      {"a%41", "a%41"},  // only a leading % means hex
      {"%4142", "AB"},
      {"%414", "A\x04"s},  // a final lone digit is a byte of its value
      {"%4G", "\x40"s},    // stops at the first non-hex character, shifted byte kept
      {"%41G", "A\0"s},    // a new byte had already begun
      {"%G", "\0"s},
      {"%", "\0"s},
      {"%00", "\0"s},
      {"%0041", "\0A"s},
      {"%aBcD", "\xab\xcd"},  // both letter cases
      {"%b14bbd58", "\xb1\x4b\xbd\x58"},
      {"%ff0", "\xff\x00"s},
      {"%41 42", "A\0"s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeHexPassword(c.text), c.decoded) << '"' << c.text << '"';
  }
}

TEST(PasswordBytes, CutAtFirstZeroByte) {
  EXPECT_EQ(PasswordBytes("ab\0cd"s), "ab");
  EXPECT_EQ(PasswordBytes("\0A"s), "");
  EXPECT_EQ(PasswordBytes("abc"), "abc");

  EXPECT_TRUE(PasswordDecodesEmpty("%00"));
  EXPECT_TRUE(PasswordDecodesEmpty("%"));
  EXPECT_TRUE(PasswordDecodesEmpty("%0041"));
  EXPECT_FALSE(PasswordDecodesEmpty(""));  // no password at all
  EXPECT_FALSE(PasswordDecodesEmpty("%41"));
  EXPECT_FALSE(PasswordDecodesEmpty("abc"));
}

// The keyed fold, written out for a single byte: bytes 0x80 and above are sign-extended.
TEST(FoldPasswordKey, SignExtendsHighBytes) {
  for (unsigned b : {0x41u, 0x7Fu, 0x80u, 0xB1u, 0xFFu}) {
    const std::string bytes(1, static_cast<char>(b));
    const uint16_t crc = Crc16(bytes.data(), 1);
    const uint16_t extended = b >= 0x80 ? static_cast<uint16_t>(0xFF00 | b) : static_cast<uint16_t>(b);
    EXPECT_EQ(FoldPasswordKey(crc, bytes, true), static_cast<uint16_t>(crc + (crc ^ extended))) << b;
    EXPECT_EQ(FoldPasswordKey(crc, bytes, false), crc);
  }
  // Big5 "密碼": v runs crc^FFB1, ^004B, ^FFBD, ^0058, each added to the key.
  const std::string big5 = "\xb1\x4b\xbd\x58";
  const uint16_t crc = Crc16(big5.data(), big5.size());
  uint16_t v = crc, key = crc;
  for (uint16_t e : {0xFFB1, 0x004B, 0xFFBD, 0x0058}) {
    v ^= e;
    key = static_cast<uint16_t>(key + v);
  }
  EXPECT_EQ(FoldPasswordKey(crc, big5, true), key);
}

// A FILE* that accepts the first `room` bytes and refuses every byte after them.
struct LimitedSink {
  std::string written;
  size_t room;
};

std::FILE* OpenLimited(LimitedSink& sink) {
  cookie_io_functions_t io{};
  io.write = [](void* c, const char* buf, size_t size) -> ssize_t {
    auto* s = static_cast<LimitedSink*>(c);
    if (s->written.size() + size > s->room) return -1;
    s->written.append(buf, size);
    return static_cast<ssize_t>(size);
  };
  return fopencookie(&sink, "w", io);
}

struct Record {
  uint16_t crc;
  std::array<uint8_t, 16> digest;
};

Record ParseRecord(const std::string& bytes) {
  Record r{};
  EXPECT_EQ(bytes.size(), 18u);
  if (bytes.size() != 18) return r;
  r.crc = static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8);
  std::memcpy(r.digest.data(), bytes.data() + 2, 16);
  return r;
}

TEST(PasswordRecord, RoundTripWriteThenVerify) {
  const std::string texts[] = {"secret", "%b14bbd58" /* Big5 bytes */, "\xb1\x4b\xbd\x58", "%41G", "x"};
  for (const std::string& text : texts) {
    for (bool keyed : {false, true}) {
      SCOPED_TRACE(text + (keyed ? " keyed" : ""));
      LimitedSink sink{"", 1000};
      std::FILE* f = OpenLimited(sink);
      ASSERT_NE(f, nullptr);
      uint16_t splitKey = 0x1234;
      EXPECT_EQ(WritePasswordRecord(f, text, keyed, splitKey), PasswordRecordWrite::Done);
      std::fclose(f);
      const Record r = ParseRecord(sink.written);
      const std::string bytes = PasswordBytes(DecodeHexPassword(text));
      EXPECT_EQ(r.crc, Crc16(bytes.data(), bytes.size()));
      EXPECT_EQ(r.digest, Md5Digest(static_cast<int64_t>(bytes.size()), bytes.data()));
      EXPECT_EQ(splitKey, FoldPasswordKey(r.crc, bytes, keyed));

      uint16_t joinKey = 0;
      EXPECT_EQ(VerifyPasswordDigest(DecodeHexPassword(text), r.digest, keyed, r.crc, joinKey), PasswordMatch::Match);
      EXPECT_EQ(joinKey, splitKey);
    }
  }
  // Hex and plain spellings of the same bytes are the same password.
  LimitedSink a{"", 100}, b{"", 100};
  std::FILE* fa = OpenLimited(a);
  std::FILE* fb = OpenLimited(b);
  uint16_t ka, kb;
  WritePasswordRecord(fa, "%b14bbd58", true, ka);
  WritePasswordRecord(fb, "\xb1\x4b\xbd\x58", true, kb);
  std::fclose(fa);
  std::fclose(fb);
  EXPECT_EQ(a.written, b.written);
  EXPECT_EQ(ka, kb);
}

TEST(PasswordRecord, NoPasswordWritesNothing) {
  LimitedSink sink{"", 100};
  std::FILE* f = OpenLimited(sink);
  uint16_t key = 0x5555;
  EXPECT_EQ(WritePasswordRecord(f, "", true, key), PasswordRecordWrite::Done);
  std::fclose(f);
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(sink.written.empty());
}

// "%00" decodes to one zero byte: a record is announced, and it covers zero password bytes.
TEST(PasswordRecord, EmptyPasswordBytesGiveARecordOverNothing) {
  LimitedSink sink{"", 100};
  std::FILE* f = OpenLimited(sink);
  uint16_t key = 1;
  EXPECT_EQ(WritePasswordRecord(f, "%00", true, key), PasswordRecordWrite::Done);
  std::fclose(f);
  const Record r = ParseRecord(sink.written);
  EXPECT_EQ(r.crc, 0xFFFF);
  EXPECT_EQ(r.digest, Md5Digest(0, nullptr));
  EXPECT_EQ(key, 0xFFFF);  // no bytes to fold
  uint16_t joinKey = 0;
  EXPECT_EQ(VerifyPasswordDigest("", r.digest, true, r.crc, joinKey), PasswordMatch::Match);
  EXPECT_EQ(joinKey, key);
}

TEST(PasswordRecord, WriteFailuresAtEachStep) {
  struct Case {
    size_t room;
    PasswordRecordWrite result;
    uint16_t key;  // 0: reset and not yet set; 1: set to the CRC
  } cases[] = {{0, PasswordRecordWrite::CrcNotWritten, 0},
               {1, PasswordRecordWrite::CrcNotWritten, 0},
               {2, PasswordRecordWrite::DigestNotWritten, 1},
               {17, PasswordRecordWrite::DigestNotWritten, 1}};
  const std::string text = "secret";
  const uint16_t crc = Crc16(text.data(), text.size());
  for (const auto& c : cases) {
    LimitedSink sink{"", c.room};
    std::FILE* f = OpenLimited(sink);
    ASSERT_NE(f, nullptr);
    uint16_t key = 0x7777;
    EXPECT_EQ(WritePasswordRecord(f, text, true, key), c.result) << "room " << c.room;
    EXPECT_EQ(key, c.key ? crc : 0) << "room " << c.room;
    std::fclose(f);
  }
}

// Two texts, no zero bytes, with the same CRC: the password followed by two bytes chosen to bring the
// register back to the right password's CRC (every 16-bit value is reachable in two bytes).
std::string SameCrcAs(const std::string& right) {
  const uint16_t target = Crc16(right.data(), right.size());
  for (char tag = 'a'; tag <= 'z'; ++tag) {
    const std::string prefix = std::string("wrong-") + tag;
    const uint16_t start = Crc16(prefix.data(), prefix.size());
    for (unsigned pair = 0; pair < 0x10000; ++pair) {
      const uint8_t tail[2] = {static_cast<uint8_t>(pair), static_cast<uint8_t>(pair >> 8)};
      if (tail[0] == 0 || tail[1] == 0) continue;
      if (Crc16Update(start, tail, 2) == target) return prefix + std::string(tail, tail + 2);
    }
  }
  return "";
}

TEST(PasswordRecord, SameCrcWrongPasswordIsRefusedByTheDigest) {
  const std::string right = "\xb1\x4b\xbd\x58secret";
  const std::string wrong = SameCrcAs(right);
  ASSERT_FALSE(wrong.empty());
  ASSERT_NE(wrong, right);
  ASSERT_EQ(PasswordBytes(wrong), wrong);
  const uint16_t crc = Crc16(right.data(), right.size());
  ASSERT_EQ(Crc16(wrong.data(), wrong.size()), crc);
  const Md5Bytes digest = Md5Digest(static_cast<int64_t>(right.size()), right.data());

  uint16_t key = 0;
  EXPECT_EQ(VerifyPasswordDigest(wrong, digest, true, crc, key), PasswordMatch::DigestDiffers);
  EXPECT_EQ(key, FoldPasswordKey(crc, wrong, true));  // the CRC matched, so the key was taken
  EXPECT_EQ(VerifyPasswordDigest(right, digest, true, crc, key), PasswordMatch::Match);
  EXPECT_EQ(key, FoldPasswordKey(crc, right, true));

  // A different CRC is refused at once and leaves the key alone.
  key = 0x4321;
  EXPECT_EQ(VerifyPasswordDigest("other", digest, true, crc, key), PasswordMatch::CrcDiffers);
  EXPECT_EQ(key, 0x4321);
  // Bytes after a zero byte are not part of the password.
  EXPECT_EQ(VerifyPasswordDigest(right + "\0junk"s, digest, false, crc, key), PasswordMatch::Match);
  EXPECT_EQ(key, crc);
}

}  // namespace
}  // namespace plova
