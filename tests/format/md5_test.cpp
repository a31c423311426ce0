#include "format/Md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/TempDir.h"

namespace plova {
namespace {

std::string Hex(const Md5Bytes& d) {
  std::string s;
  char buf[3];
  for (uint8_t b : d) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    s += buf;
  }
  return s;
}

struct Md5Case {
  std::string message;
  std::string digest;
};

// RFC 1321, appendix A.5, then runs of 'a' on both sides of where the length no longer fits
// the first block's padding (56 bytes) and of the block's end (64 bytes).
const Md5Case kKnownAnswers[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
    {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
};

// The one-shot digest, and the stream fed one byte at a time, which crosses every boundary.
TEST(Md5, KnownAnswers) {
  for (const auto& c : kKnownAnswers) {
    SCOPED_TRACE(c.message.size() > 20 ? std::to_string(c.message.size()) + " bytes" : c.message);
    EXPECT_EQ(Hex(Md5Digest(static_cast<int64_t>(c.message.size()), c.message.data())), c.digest);
    Md5 streamed;
    for (char ch : c.message) streamed.Update(&ch, 1);
    EXPECT_EQ(Hex(streamed.Final()), c.digest);
  }
}

TEST(Md5, StreamingSplitsGiveTheSameDigest) {
  // Lengths around the 56- and 64-byte padding boundaries, split at every point, and a large message
  // fed in uneven pieces.
  for (size_t len : {55, 56, 57, 63, 64, 65, 119, 120, 128}) {
    const auto data = test::PatternBytes(len, static_cast<uint32_t>(len));
    const Md5Bytes whole = Md5Digest(static_cast<int64_t>(len), data.data());
    for (size_t cut = 0; cut <= len; ++cut) {
      Md5 md5;
      md5.Update(data.data(), cut);
      md5.Update(data.data() + cut, len - cut);
      ASSERT_EQ(md5.Final(), whole) << "len " << len << " cut " << cut;
    }
  }
  const auto big = test::PatternBytes(100000, 3);
  Md5 md5;
  size_t at = 0;
  for (size_t step = 1; at < big.size(); step = step * 3 + 1) {
    const size_t n = std::min(step, big.size() - at);
    md5.Update(big.data() + at, n);
    at += n;
  }
  EXPECT_EQ(md5.Final(), Md5Digest(static_cast<int64_t>(big.size()), big.data()));
  // Final starts a new message.
  md5.Update("abc", 3);
  EXPECT_EQ(Hex(md5.Final()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, NegativeLengthDigestsNothing) {
  EXPECT_EQ(Md5Digest(-1, "abc"), Md5Bytes{});
  EXPECT_EQ(Hex(Md5Digest(0, nullptr)), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
}  // namespace plova
