#include "format/Crc16.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace plova {
namespace {

using test::PatternBytes;

uint16_t Crc16Of(const std::string& s) { return Crc16(s.data(), s.size()); }

// The CRC defined bit by bit, without any table: the definition the table itself rests on.
uint16_t BitwiseCrc(uint16_t crc, const uint8_t* p, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return crc;
}

TEST(Crc16, CheckValues) {
  BuildCrcTable();
  BuildCrcTable();  // idempotent
  struct Case {
    std::string text;
    uint16_t crc;
  } cases[] = {{"123456789", 0x6F91}, {"abc", 0x61DA}, {"", 0xFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Crc16Of(c.text), c.crc);
    EXPECT_EQ(Crc16Reference(0xFFFF, c.text.data(), c.text.size()), c.crc);
    EXPECT_EQ(Crc16UpdateSlicing(0xFFFF, c.text.data(), c.text.size()), c.crc);
    EXPECT_EQ(Crc16UpdatePclmul(0xFFFF, c.text.data(), c.text.size()), c.crc);
  }
  // A long known answer, so the folding path (not only its short-input fallback) meets a fixed value.
  const std::string million(1000000, 'a');
  EXPECT_EQ(Crc16Of(million), Crc16Reference(0xFFFF, million.data(), million.size()));
  EXPECT_EQ(Crc16Reference(0xFFFF, million.data(), million.size()),
            BitwiseCrc(0xFFFF, reinterpret_cast<const uint8_t*>(million.data()), million.size()));
}

TEST(Crc16, TableMatchesBitwiseDefinition) {
  for (unsigned i = 0; i < 256; ++i) {
    const uint8_t b = static_cast<uint8_t>(i);
    // From register 0, one byte b leaves exactly table[b].
    ASSERT_EQ(CrcTable()[i], BitwiseCrc(0, &b, 1)) << i;
  }
}

TEST(Crc16, PairIsCrcOfConcatenation) {
  const auto a = PatternBytes(1234, 7);
  const auto b = PatternBytes(777, 8);
  std::vector<uint8_t> ab(a);
  ab.insert(ab.end(), b.begin(), b.end());
  EXPECT_EQ(Crc16Pair(a.data(), a.size(), b.data(), b.size()), Crc16(ab.data(), ab.size()));
  EXPECT_EQ(Crc16Pair(a.data(), a.size(), nullptr, 0), Crc16(a.data(), a.size()));
  EXPECT_EQ(Crc16Pair(nullptr, 0, b.data(), b.size()), Crc16(b.data(), b.size()));
}

using PathFn = uint16_t (*)(uint16_t, const void*, size_t);

struct NamedPath {
  const char* name;
  PathFn fn;
};

std::vector<NamedPath> ProductionPaths() {
  std::vector<NamedPath> paths = {{"Crc16Update", Crc16Update}, {"slicing", Crc16UpdateSlicing}};
  if (Crc16PclmulSupported()) paths.push_back({"pclmul", Crc16UpdatePclmul});
  return paths;
}

// Every length up to a few blocks of every path, at every alignment, from varied registers.
TEST(Crc16, ProductionPathsMatchReferenceAtEveryLengthAndAlignment) {
  if (!Crc16PclmulSupported()) std::fprintf(stderr, "note: no PCLMULQDQ here; folding path not tested\n");
  const auto data = PatternBytes(4200 + 16, 42);
  for (const auto& path : ProductionPaths()) {
    SCOPED_TRACE(path.name);
    for (size_t align = 0; align < 16; ++align) {
      const uint8_t* p = data.data() + align;
      const uint16_t init = static_cast<uint16_t>(0xFFFF - 0x1111 * align);
      uint16_t want = init;  // reference CRC of p[0..len), grown one byte at a time
      for (size_t len = 0; len <= 4200; ++len) {
        const uint16_t got = path.fn(init, p, len);
        if (got != want) {
          FAIL() << "align " << align << " len " << len << ": " << std::hex << got << " != " << want;
        }
        want = Crc16Reference(want, p + len, 1);
      }
    }
  }
}

TEST(Crc16, ProductionPathsMatchReferenceOnLargeBuffers) {
  // All-ones and all-zeros bytes reach every bit of the folding constants; random bytes the rest.
  std::vector<std::vector<uint8_t>> buffers = {PatternBytes((1 << 20) + 77, 3),
                                               std::vector<uint8_t>(100000, 0xFF),
                                               std::vector<uint8_t>(100000, 0x00)};
  for (const auto& buf : buffers) {
    const uint16_t want = BitwiseCrc(0xFFFF, buf.data(), buf.size());
    for (const auto& path : ProductionPaths()) {
      EXPECT_EQ(path.fn(0xFFFF, buf.data(), buf.size()), want) << path.name << " size " << buf.size();
    }
  }
}

TEST(Crc16, IncrementalSplitsGiveTheWholeCrc) {
  const auto data = PatternBytes(10000, 5);
  const uint16_t whole = Crc16Reference(0xFFFF, data.data(), data.size());
  const std::vector<std::vector<size_t>> splits = {
      {0, 10000}, {1, 9999}, {63, 64, 65, 9808}, {4096, 4096, 1808}, {15, 17, 31, 33, 9904}, {9999, 1}};
  for (const auto& path : ProductionPaths()) {
    for (const auto& parts : splits) {
      uint16_t crc = 0xFFFF;
      size_t at = 0;
      for (size_t n : parts) {
        crc = path.fn(crc, data.data() + at, n);
        at += n;
      }
      ASSERT_EQ(at, data.size());
      EXPECT_EQ(crc, whole) << path.name << " split starting " << parts[0];
    }
  }
  RunningCrc running;
  EXPECT_EQ(running.Value(), 0xFFFF);
  running.Update(data.data(), 3000);
  running.Update(data.data() + 3000, 7000);
  EXPECT_EQ(running.Value(), whole);
  running.Reset();
  EXPECT_EQ(running.Value(), 0xFFFF);
}

TEST(Crc16, OfFile) {
  test::TempDir dir;
  test::WriteFile(dir / "empty", std::string());
  EXPECT_EQ(Crc16OfFile(dir / "empty").state, FileCrcState::Empty);
  EXPECT_EQ(Crc16OfFile(dir / "missing").state, FileCrcState::Unreadable);
  EXPECT_EQ(Crc16OfFile(dir.path()).state, FileCrcState::Unreadable);  // a folder is not a file to check

  // Larger than one 1 MiB block, not a multiple of it.
  const auto data = PatternBytes((3 << 20) + 12345, 9);
  test::WriteFile(dir / "big", data);
  const FileCrc fc = Crc16OfFile(dir / "big");
  EXPECT_EQ(fc.length, static_cast<int64_t>(data.size()));
  EXPECT_EQ(fc.crc, Crc16Reference(0xFFFF, data.data(), data.size()));

  test::WriteFile(dir / "nine", std::string("123456789"));
  EXPECT_EQ(Crc16OfFile(dir / "nine").length, 9);
  EXPECT_EQ(Crc16OfFile(dir / "nine").crc, 0x6F91);
}

TEST(Crc16, OfStreamReadsOnlyThePartAsked) {
  test::TempDir dir;
  const auto data = PatternBytes((2 << 20) + 500, 11);
  test::WriteFile(dir / "f", data);
  const int fd = ::open((dir / "f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const off_t start = 1000;
  const int64_t n = (1 << 20) + 3;
  ASSERT_EQ(::lseek(fd, start, SEEK_SET), start);
  EXPECT_EQ(Crc16OfStream(fd, n), Crc16Reference(0xFFFF, data.data() + start, n));
  // The next bytes are still there for the caller.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), start + n);
  EXPECT_EQ(Crc16OfStream(fd, 0), 0xFFFF);

  // Asking past the end: the CRC of what was there, and the count says it fell short.
  int64_t got = -1;
  const uint16_t crc = Crc16OfStream(fd, 1 << 22, got);
  EXPECT_EQ(got, static_cast<int64_t>(data.size()) - (start + n));
  EXPECT_EQ(crc, Crc16Reference(0xFFFF, data.data() + start + n, static_cast<size_t>(got)));
  ::close(fd);

  // A descriptor that cannot be read gives the CRC of nothing, never garbage.
  EXPECT_EQ(Crc16OfStream(-1, 100, got), 0xFFFF);
  EXPECT_EQ(got, 0);
}

}  // namespace
}  // namespace plova
