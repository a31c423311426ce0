/*
 * Checks the word generator and the keystreams XORed over buffers in three ways: against slow
 * references written out here, against pinned values, and by scrambling twice to get the original
 * back. Generators that are compared start from the same seed and advance in step, because one
 * extra or missing draw shifts every later word. Kind 2 takes one generator word per byte. Kinds 0
 * and 1, the index and the password use a fixed key and a start byte instead, and for some of them
 * the length matters too. The seeding tests fix which header fields and which part of a path reach
 * the generator.
 */
#include "format/Keystream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "format/PiecePlanning.h"
#include "format/SetRandom.h"
#include "support/TempDir.h"

namespace plova {
namespace {

using test::PatternBytes;

// The generator written out word by word from its definition, with no blocking or bulk paths.
class ReferenceGenerator {
 public:
  // Builds 17 words from the seed, stretches them to 521 and mixes the block. The seed may be 0,
  // because the added 1 still moves s.
  ReferenceGenerator(uint32_t seed, int extra) {
    uint32_t u = 0, s = seed;
    for (int i = 0; i <= 16; ++i) {
      for (int b = 0; b < 32; ++b) {
        // Each step yields one bit, the top bit of s. It enters u at bit 31 and moves down, so
        // after 32 steps the first bit is bit 0 and the last is bit 31.
        s = s * 1566083941u + 1u;
        u = (u >> 1) | (s & 0x80000000u);
      }
      x[i] = u;
    }
    // This replaces what the loop left in x[16], and the fill below builds on the new value: x[17]
    // is (x[1] >> 9) ^ x[16].
    x[16] = (x[0] >> 9) ^ x[15];
    for (int i = 17; i <= 520; ++i) x[i] = (x[i - 16] >> 9) ^ x[i - 1];
    // An extra of 0 still means four refreshes, and 255 means 259. With pos on the last word, the
    // first Next refreshes once more and returns x[0].
    for (int r = 0; r < 4 + extra; ++r) Refresh();
    pos = 520;
  }
  void Refresh() {
    // Works in place, so the order counts. Words 0 to 31 take in the old tail, 489 to 520; the
    // second loop then reads words already renewed, such as the new x[32] for x[64].
    for (int i = 0; i <= 31; ++i) x[i] ^= x[i + 489];
    for (int i = 32; i <= 520; ++i) x[i] ^= x[i - 32];
  }
  uint32_t Next() {
    if (++pos == 521) {
      Refresh();
      pos = 0;
    }
    return x[pos];
  }
  uint32_t x[521];
  // Index of the word returned last, not of the next one.
  int pos;
};

// The fixed-key keystream one byte at a time.
std::vector<uint8_t> ReferenceFixed(std::vector<uint8_t> buf, const uint8_t* key, size_t keyLen, uint8_t d,
                                    size_t j, uint8_t k) {
  for (auto& b : buf) {
    // The byte is XORed before k moves on, so the first byte meets the start value itself and
    // key[j] first shows in the byte after it. One pass over the key changes k by a constant and a
    // second pass cancels it, so the stream repeats after 2 * keyLen bytes.
    b ^= k;
    k ^= static_cast<uint8_t>(key[j] - d);
    j = (j + 1) % keyLen;
  }
  return buf;
}

// Takes bits 21 to 28 of one word for each byte. The generator is passed by reference and ends
// buf.size() words further on, which lets callers run several buffers in a row.
std::vector<uint8_t> PerByteKind2(std::vector<uint8_t> buf, SetRandom& rng) {
  for (auto& b : buf) b ^= static_cast<uint8_t>((rng.NextRandom() >> 21) & 0xFF);
  return buf;
}

TEST(SetRandomTest, MatchesReferenceForSeveralSeeds) {
  for (auto [seed, extra] : {std::pair<uint32_t, int>{0, 0}, {1, 0}, {0xDEADBEEF, 17}, {0xFFFFFFFF, 255}}) {
    SetRandom rng;
    rng.InitRandom(seed, extra);
    ReferenceGenerator ref(seed, extra);
    // 2608 words run through five whole blocks and three words into a sixth, so an error at a
    // block change shows.
    for (int i = 0; i < 521 * 5 + 3; ++i) ASSERT_EQ(rng.NextRandom(), ref.Next()) << seed << " word " << i;
  }
}

TEST(SetRandomTest, PinnedWords) {
  // Stored sets depend on these exact words; a change here breaks every method-3 set.
  SetRandom rng;
  rng.InitRandom(1, 0);
  const std::array<uint32_t, 4> first = {rng.NextRandom(), rng.NextRandom(), rng.NextRandom(),
                                         rng.NextRandom()};
  EXPECT_EQ(first, (std::array<uint32_t, 4>{0xFD4D3A5Fu, 0x187D25F7u, 0x14BE9190u, 0x23A8D53Fu}));
  // Four words are drawn already, so the next one has index 1004, which is word 483 of the second
  // block.
  rng.SkipRandom(1000);
  EXPECT_EQ(rng.NextRandom(), 0x2049538Fu);

  rng.InitRandom(0x12345678, 200);
  EXPECT_EQ(rng.NextRandom(), 0x5F03E792u);
}

TEST(SetRandomTest, FirstCallAfterInitRefreshesAndReturnsNewFirstWord) {
  SetRandom rng;
  rng.InitRandom(42, 3);
  // The copy is taken before the first draw, so refreshing it by hand gives the block that
  // NextRandom must produce on its own.
  SetRandom copy = rng;
  copy.RefreshRandom();
  EXPECT_EQ(rng.NextRandom(), copy.Words()[0]);
  EXPECT_EQ(rng.Position(), 0);
}

TEST(SetRandomTest, SkipEqualsDrawing) {
  // Skips that end inside a block, on its last word, on the first word of the next, and far on.
  for (int64_t lead : {int64_t{0}, int64_t{1}, int64_t{519}, int64_t{520}}) {
    // The middle three lengths bring the total to 520, 521 and 522 words whatever the lead, which
    // leaves the position at 519, 520 and then 0 of the next block.
    for (int64_t n : {int64_t{0}, int64_t{1}, 520 - lead, 521 - lead, 522 - lead, int64_t{521}, int64_t{1042},
                      int64_t{5000}, int64_t{123457}}) {
      SetRandom skipped, drawn;
      skipped.InitRandom(7, 1);
      drawn.InitRandom(7, 1);
      skipped.SkipRandom(lead);
      for (int64_t i = 0; i < lead; ++i) drawn.NextRandom();
      skipped.SkipRandom(n);
      for (int64_t i = 0; i < n; ++i) drawn.NextRandom();
      ASSERT_EQ(skipped.Position(), drawn.Position()) << lead << "+" << n;
      ASSERT_EQ(skipped.NextRandom(), drawn.NextRandom()) << lead << "+" << n;
    }
  }
  SetRandom rng, untouched;
  // A negative skip must do nothing. Neither generator is seeded here; it is enough that both
  // begin in the same state.
  rng.SkipRandom(-5);
  EXPECT_EQ(rng.NextRandom(), untouched.NextRandom());
}

TEST(SetRandomTest, BulkKind2EqualsPerByteDefinition) {
  // Consecutive buffers of odd sizes, so calls start and end at every kind of block position.
  SetRandom bulk, single;
  bulk.InitRandom(0xC0FFEE, 9);
  single.InitRandom(0xC0FFEE, 9);
  uint32_t seed = 1;
  // The first three lengths add up to 521 and end exactly with a block, 521 then takes a whole
  // one, and 522 runs one word into the next. The 0 must draw nothing, or all later buffers
  // differ.
  for (size_t len : {1, 519, 1, 521, 522, 3, 1041, 0, 1042, 4097, 65537, 520, 2}) {
    std::vector<uint8_t> data = PatternBytes(len, seed++);
    const std::vector<uint8_t> expected = PerByteKind2(data, single);
    // The start byte 0x55 has no part in kind 2; the expected bytes are computed without it.
    ScrambleStream(data.data(), data.size(), 2, 0x55, bulk);
    ASSERT_EQ(data, expected) << "length " << len;
  }
}

TEST(SetRandomTest, MixedCallsFollowTheReference) {
  // Bulk streaming and skipping run ahead on the keystream bytes alone; every word-level call
  // after them must still see the full words of the reference.
  SetRandom rng;
  rng.InitRandom(0x5EED, 4);
  ReferenceGenerator ref(0x5EED, 4);
  uint32_t seed = 20;
  for (int round = 0; round < 40; ++round) {
    // The length changes from round to round and starts at 0, so each kind of call meets many
    // block positions, and the first bulk call is an empty one.
    const size_t len = (round * 389) % 1500;
    switch (round % 4) {
      case 0: {
        std::vector<uint8_t> data = PatternBytes(len, seed++), expected = data;
        // The cast keeps the low 8 bits, so this is the same byte as in PerByteKind2 without the
        // mask.
        for (auto& b : expected) b ^= static_cast<uint8_t>(ref.Next() >> 21);
        rng.XorStream(data.data(), data.size());
        ASSERT_EQ(data, expected) << "round " << round;
        break;
      }
      case 1:
        rng.SkipRandom(static_cast<int64_t>(len));
        for (size_t i = 0; i < len; ++i) ref.Next();
        break;
      case 2:
        for (int i = 0; i < 3; ++i) ASSERT_EQ(rng.NextRandom(), ref.Next()) << "round " << round;
        break;
      case 3:
        // A refresh by hand renews the words but does not move the reference's position, so the
        // next draw goes on from the same index in the new block.
        rng.RefreshRandom();
        ref.Refresh();
        ASSERT_EQ(rng.Words()[7], ref.x[7]) << "round " << round;
        break;
    }
  }
}

TEST(SetRandomTest, SkipKeepsLaterPieceAligned) {
  KpxHeader h;
  // The header serves only to derive the seed here; the two pieces need not add up to 5000.
  h.sourceSize = 5000;
  h.pieceCount = 2;
  const std::vector<uint8_t> piece1 = PatternBytes(1777, 1), piece2 = PatternBytes(2223, 2);

  SetRandom writer;
  SeedSetStream(writer, h, "/src/data.bin", 0x1234);
  std::vector<uint8_t> stored1 = piece1, stored2 = piece2;
  ScrambleStream(stored1.data(), stored1.size(), 2, 0, writer);
  ScrambleStream(stored2.data(), stored2.size(), 2, 0, writer);

  SetRandom reader;
  // The folder differs from the writer's path, but only the name after the last separator is used,
  // so both generators get the same seed.
  SeedSetStream(reader, h, "data.bin", 0x1234);
  // One word belongs to each byte, so piece 2 can be decoded without piece 1 if its byte count is
  // skipped.
  reader.SkipRandom(static_cast<int64_t>(piece1.size()));
  ScrambleStream(stored2.data(), stored2.size(), 2, 0, reader);
  EXPECT_EQ(stored2, piece2);

  SetRandom unskipped;
  SeedSetStream(unskipped, h, "data.bin", 0x1234);
  // Copied before decoding, so the last check proves that the writer had really changed piece 1.
  std::vector<uint8_t> wrong = stored1;  // piece 1 still scrambled
  ScrambleStream(stored1.data(), stored1.size(), 2, 0, unskipped);
  EXPECT_EQ(stored1, piece1);
  EXPECT_NE(wrong, piece1);
}

TEST(SeedSetStreamTest, SeedAndExtraFromHeaderNameAndKey) {
  KpxHeader h;
  h.sourceAttr = 0x20;
  h.sourceTime = -1;  // wraps with the others
  h.sourceSize = 0x7FFFFFFF;
  h.pieceCount = 3;
  const uint32_t sum = 0x20u + 0xFFFFFFFFu + 0x7FFFFFFFu + 3u;
  // The sum wraps to 0x80000021; XORed with the key 0xBEEF it is 0x8000BECE, and inverted
  // 0x7FFF4131.
  const uint32_t seed = ~(sum ^ 0xBEEFu);
  struct Case {
    std::string text;
    // Length of the name part XOR its first byte, cut to 8 bits: for name.bin, 8 ^ 0x6E is 0x66,
    // or 102. An empty name part gives 0.
    int extra;
  } cases[] = {
      {"C:\\films\\name.bin", (8 ^ 'n') & 0xFF},
      {"/home/u/name.bin", (8 ^ 'n') & 0xFF},
      {"name.bin", (8 ^ 'n') & 0xFF},
      {"d:name.bin", (8 ^ 'n') & 0xFF},
      {"", 0},
      {"dir/", 0},
      // Big5 "許" is 0xB3 0x5C: its second byte is not a backslash.
      {"\xB3\x5C.bin", (6 ^ 0xB3) & 0xFF},
      {"x\\\xB3\x5C.bin", (6 ^ 0xB3) & 0xFF},
      // UTF-8 text is cut at every backslash.
      {"\xE8\xA8\xB1\\a", (1 ^ 'a') & 0xFF},
  };
  for (const auto& c : cases) {
    SetRandom seeded, expected;
    SeedSetStream(seeded, h, c.text, 0xBEEF);
    expected.InitRandom(seed, c.extra);
    EXPECT_EQ(seeded.NextRandom(), expected.NextRandom()) << c.text;
  }
  EXPECT_EQ(SeedNamePart("/a/b:c\\d.bin"), "d.bin");
  EXPECT_EQ(SeedNamePart("/a/\xB3\x5C.bin"), "\xB3\x5C.bin");
}

// The large form's 64-bit size seeds with its low 32 bits, where today's form has its field.
TEST(SeedSetStreamTest, LargeSetsSeedFromTheLowBitsOfTheirSize) {
  KpxHeader today;
  today.sourceAttr = 0x20;
  today.sourceTime = 0x5A3C1234;
  today.pieceCount = 7;
  today.sourceSize = 5;
  KpxHeader large = today;
  large.flags = LargePlainSet;
  const auto firstWord = [](const KpxHeader& h) {
    SetRandom rng;
    SeedSetStream(rng, h, "disk.img", 0x1234);
    return rng.NextRandom();
  };
  // Both sizes have 5 in their low 32 bits, like today.sourceSize. The flags differ as well, so
  // equal words also show that the flags do not enter the seed.
  for (int64_t size : {(int64_t{1} << 32) + 5, (int64_t{5} << 32) + 5}) {
    large.sourceSize = size;
    EXPECT_EQ(firstWord(large), firstWord(today)) << size;
  }
  large.sourceSize = (int64_t{1} << 32) + 6;
  EXPECT_NE(firstWord(large), firstWord(today));
}

TEST(SeedSetStreamTest, PinnedFirstWord) {
  KpxHeader h;
  h.sourceAttr = 0x20;
  h.sourceTime = 0x5A3C1234;
  h.sourceSize = 123456789;
  h.pieceCount = 12;
  SetRandom rng;
  SeedSetStream(rng, h, "movie.avi", 0);
  EXPECT_EQ(rng.NextRandom(), 0x06A496D4u);
}

TEST(KeystreamTest, ScramblingTwiceRestores) {
  for (size_t len : {0, 1, 11, 31, 4095, 4096, 4097, 100000}) {
    const std::vector<uint8_t> original = PatternBytes(len, static_cast<uint32_t>(len) + 3);
    for (int kind : {0, 1, 2}) {
      // Two equal generators, because kind 2 uses up words: restoring has to start where
      // scrambling started.
      SetRandom a, b;
      a.InitRandom(99, 2);
      b.InitRandom(99, 2);
      std::vector<uint8_t> data = original;
      ScrambleStream(data.data(), data.size(), kind, 0xA7, a);
      // An empty buffer cannot change, and a very short one can meet keystream bytes of zero, so a
      // difference is asserted only for longer buffers.
      if (len > 16) {
        EXPECT_NE(data, original) << "kind " << kind;
      }
      ScrambleStream(data.data(), data.size(), kind, 0xA7, b);
      EXPECT_EQ(data, original) << "kind " << kind << " length " << len;
    }
    std::vector<uint8_t> data = original;
    ScrambleIndex(data.data(), data.size());
    ScrambleIndex(data.data(), data.size());
    EXPECT_EQ(data, original);
    RuntimeRandom r(5);
    // With -1 the start byte is drawn and returned. Unmasking works only if the same byte is
    // passed back.
    const uint8_t start = MaskPassword(data.data(), data.size(), -1, r);
    MaskPassword(data.data(), data.size(), start, r);
    EXPECT_EQ(data, original);
  }
}

TEST(KeystreamTest, KindsOutsideRangeLeaveBufferUnchanged) {
  const std::vector<uint8_t> original = PatternBytes(600, 4);
  for (int kind : {-1, 3, 4, 255}) {
    SetRandom rng, fresh;
    std::vector<uint8_t> data = original;
    ScrambleStream(data.data(), data.size(), kind, 1, rng);
    EXPECT_EQ(data, original);
    EXPECT_EQ(rng.NextRandom(), fresh.NextRandom()) << "no words drawn";
  }
}

TEST(KeystreamTest, FastPathsEqualPerByteDefinition) {
  // Long buffers go through the prebuilt-period path; lengths around its cut-offs and odd ones.
  SetRandom unused;
  // The 30-byte key of kind 1 gives a stream that repeats after 60 bytes, so 59, 60 and 61 end
  // just before, at and just after one period.
  for (size_t len : {1, 59, 60, 61, 4095, 4096, 4097, 10000, 65536 + 7}) {
    const std::vector<uint8_t> original = PatternBytes(len, 11);
    for (uint8_t start : {0x00, 0x5A, 0xFF}) {
      std::vector<uint8_t> kind0 = original, kind1 = original, index = original, masked = original;
      ScrambleStream(kind0.data(), len, 0, start, unused);
      EXPECT_EQ(kind0, ReferenceFixed(original, KeyA.data(), 12, 0x41, 0, start)) << len;
      ScrambleStream(kind1.data(), len, 1, start, unused);
      // Kind 1 enters its key at len % 30: index 29 for 59 bytes, 0 for 60 and 1 for 61.
      EXPECT_EQ(kind1, ReferenceFixed(original, KeyB.data(), 30, 0x41, len % 30, start)) << len;
      RuntimeRandom r(1);
      EXPECT_EQ(MaskPassword(masked.data(), len, start, r), start);
      EXPECT_EQ(masked, ReferenceFixed(original, KeyD.data(), 19, 0x42, 0, start)) << len;
    }
    std::vector<uint8_t> index = original;
    ScrambleIndex(index.data(), len);
    // The start byte is the low byte of the length, so 4097 starts with 1 and 65543 with 7.
    EXPECT_EQ(index, ReferenceFixed(original, KeyC.data(), 11, 0x41, 0, static_cast<uint8_t>(len))) << len;
  }
}

TEST(KeystreamTest, KeysHaveTheirForms) {
  auto upperThenZero = [](const auto& key) {
    for (size_t i = 0; i + 1 < key.size(); ++i)
      if (key[i] < 'A' || key[i] > 'Z') return false;
    return key.back() == 0;
  };
  EXPECT_TRUE(upperThenZero(KeyA));
  // Shift-JIS double-byte characters: lead 0x81-0x9F or 0xE0-0xFC, trail 0x40-0xFC except 0x7F.
  auto doubleBytes = [](const uint8_t* p, size_t n) {
    for (size_t i = 0; i + 1 < n; i += 2) {
      const bool lead = (p[i] >= 0x81 && p[i] <= 0x9F) || (p[i] >= 0xE0 && p[i] <= 0xFC);
      const bool trail = p[i + 1] >= 0x40 && p[i + 1] <= 0xFC && p[i + 1] != 0x7F;
      if (!lead || !trail) return false;
    }
    return n % 2 == 0;
  };
  EXPECT_TRUE(doubleBytes(KeyB.data(), 30));
  // Only the characters are checked here. The zero after them is part of the key too, which is why
  // KeyC is used with 11 bytes and KeyD with 19.
  EXPECT_TRUE(doubleBytes(KeyC.data(), 10));
  EXPECT_EQ(KeyC[10], 0);
  EXPECT_TRUE(doubleBytes(KeyD.data(), 18));
  EXPECT_EQ(KeyD[18], 0);
}

TEST(KeystreamTest, PinnedKeystreams) {
  // The keystream bytes over zeros, so that a change of any key or offset shows.
  SetRandom unused;
  auto stream = [&](int kind, size_t len, uint8_t start) {
    std::vector<uint8_t> z(len, 0);
    ScrambleStream(z.data(), len, kind, start, unused);
    return z;
  };
  // Thirteen bytes reach the closing zero of the 12-byte key: 0 - 0x41 is 0xBF, and 0x12 ^ 0xBF
  // gives the last byte, 0xAD.
  EXPECT_EQ(stream(0, 13, 3), (std::vector<uint8_t>{0x03, 0x09, 0x06, 0x11, 0x03, 0x01, 0x10, 0x10, 0x1C,
                                                    0x1D, 0x16, 0x12, 0xAD}));
  // 31 bytes take 30 steps, so every key byte shows once, beginning at index 1 and ending with
  // index 0.
  EXPECT_EQ(stream(1, 31, 3),
            (std::vector<uint8_t>{0x03, 0x26, 0x72, 0xFD, 0xBC, 0x37, 0x66, 0x23, 0x6C, 0x4A, 0x0B,
                                  0xA4, 0xE8, 0x83, 0xC2, 0xBB, 0xFA, 0x79, 0x32, 0x5A, 0x1B, 0x7E,
                                  0x3F, 0xB8, 0xF9, 0x95, 0xD4, 0xA2, 0xE3, 0x4B, 0x1A}));
  std::vector<uint8_t> index(12, 0);
  ScrambleIndex(index.data(), index.size());
  EXPECT_EQ(index,
            (std::vector<uint8_t>{0x0C, 0x40, 0xF4, 0xB3, 0x04, 0x52, 0x7D, 0x3C, 0xB7, 0xFC, 0x91, 0x2E}));
  std::vector<uint8_t> password(20, 0);
  RuntimeRandom r(1);
  MaskPassword(password.data(), password.size(), 0x10, r);
  // Twenty bytes take 19 steps, one for each byte of KeyD. The last step is the zero less 0x42,
  // 0xBE, which turns 0xEC into 0x52.
  EXPECT_EQ(password, (std::vector<uint8_t>{0x10, 0x5B, 0x1E, 0x54, 0x28, 0x7D, 0x4F, 0x0F, 0xA1, 0xE6,
                                            0xE6, 0xA6, 0xD3, 0x95, 0x00, 0x40, 0xCA, 0x80, 0xEC, 0x52}));
}

TEST(KeystreamTest, Kind1On31BytesStartsAtKeyIndex1) {
  SetRandom unused;
  std::vector<uint8_t> ks(31, 0);
  ScrambleStream(ks.data(), ks.size(), 1, 0x20, unused);
  EXPECT_EQ(ks[0], 0x20);
  // Each step XORs in the next key byte less 0x41: key index 1, 2, ..., 29, then 0.
  EXPECT_EQ(ks[1] ^ ks[0], static_cast<uint8_t>(KeyB[1] - 0x41));
  EXPECT_EQ(ks[29] ^ ks[28], static_cast<uint8_t>(KeyB[29] - 0x41));
  EXPECT_EQ(ks[30] ^ ks[29], static_cast<uint8_t>(KeyB[0] - 0x41));

  std::vector<uint8_t> ks30(30, 0);
  ScrambleStream(ks30.data(), ks30.size(), 1, 0x20, unused);
  // 30 % 30 is 0, so one byte less moves the entry point back to the start of the key.
  EXPECT_EQ(ks30[1] ^ ks30[0], static_cast<uint8_t>(KeyB[0] - 0x41));
}

TEST(KeystreamTest, IndexStartByteIsLowByteOfLength) {
  std::vector<uint8_t> index(256, 0);
  ScrambleIndex(index.data(), index.size());
  EXPECT_EQ(index[0], 0x00);
  std::vector<uint8_t> index300(300, 0);
  ScrambleIndex(index300.data(), index300.size());
  EXPECT_EQ(index300[0], 300 & 0xFF);
  // The head decodes on its own with the whole index's length.
  std::vector<uint8_t> head(index300.begin(), index300.begin() + 4);
  // The start byte must come from 300, which gives 44. Taken from the head's own length it would
  // be 4, and none of the four bytes would decode.
  ScrambleIndexPrefix(head.data(), head.size(), 300);
  EXPECT_EQ(head, std::vector<uint8_t>(4, 0));
}

TEST(KeystreamTest, MaskPasswordWithMinusOneReturnsDrawnStart) {
  RuntimeRandom r(2024), copy(2024);
  const uint8_t expected = static_cast<uint8_t>(copy.Next() % 256);
  std::vector<uint8_t> a = {'p', 'w', 0}, b = a;
  EXPECT_EQ(MaskPassword(a.data(), a.size(), -1, r), expected);
  EXPECT_EQ(a[0], 'p' ^ expected);
  RuntimeRandom unused(1);
  MaskPassword(b.data(), b.size(), expected, unused);
  EXPECT_EQ(a, b);
  // A given start draws nothing.
  EXPECT_EQ(r.Next(), copy.Next());
}

TEST(KeystreamTest, Method3RunsOnAcrossPiecesWhileMethod2Restarts) {
  SetRandom rng;
  rng.InitRandom(5, 5);
  const uint8_t startByte = 2;  // low byte of pieceCount
  std::vector<uint8_t> p1(64, 0), p2(64, 0);
  // Kinds 1 and 2 are methods 2 and 3 of the test's name. Kind 1 depends only on key, start byte
  // and length, so two equal pieces get equal streams; kind 2 goes on from where the generator
  // stands.
  ScrambleStream(p1.data(), p1.size(), 1, startByte, rng);
  ScrambleStream(p2.data(), p2.size(), 1, startByte, rng);
  EXPECT_EQ(p1, p2);

  std::vector<uint8_t> q1(64, 0), q2(64, 0);
  ScrambleStream(q1.data(), q1.size(), 2, startByte, rng);
  ScrambleStream(q2.data(), q2.size(), 2, startByte, rng);
  EXPECT_NE(q1, q2);
}

}  // namespace
}  // namespace plova
