// The PAR2 packet reader: every file description found wherever its magic lies, and any read that
// fails or a file that ends early refusing the whole file.
#include "format/Par2Packets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/Par2Packet.h"

namespace plova {
namespace {

using test::Par2FileDesc;
using test::Par2Packet;

Par2PacketScan Scan(const std::string& bytes) {
  Par2PacketScan scan;
  ScanPar2Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), scan);
  return scan;
}

TEST(Par2Packets, DescriptionsAreFoundWhereverTheirMagicLies) {
  // A packet inside another's body counts: par2 would find it too.
  const std::string inner = Par2FileDesc("sub/b.002", 7);
  const std::string bytes = "junk" + Par2FileDesc("a.001", 4000, '\x22') +
                            Par2Packet("PAR 2.0\0RecvSlic", "exp." + inner) + std::string(3, 'x') +
                            Par2FileDesc("a.001", 4000);
  const Par2PacketScan scan = Scan(bytes);
  ASSERT_TRUE(scan.ok()) << scan.detail;
  EXPECT_EQ(scan.files.size(), 2u);
  EXPECT_EQ(scan.files.at("a.001"), 4000u);
  EXPECT_EQ(scan.files.at("sub/b.002"), 7u);
  EXPECT_EQ(scan.setIds.size(), 2u);
}

// The file is read in blocks of 1 MiB: a magic cut by a block's end, at any of its bytes, is found
// all the same, as is one right before or after the cut.
TEST(Par2Packets, AMagicAcrossTheEndOfAReadBlockIsFound) {
  const std::string packet = Par2FileDesc("a.001", 4000);
  for (size_t before = 0; before <= 8; ++before) {
    SCOPED_TRACE(before);
    const Par2PacketScan scan = Scan(std::string((size_t{1} << 20) - before, 'x') + packet);
    ASSERT_TRUE(scan.ok()) << scan.detail;
    EXPECT_EQ(scan.files.size(), 1u);
    EXPECT_EQ(scan.files.count("a.001"), 1u);
  }
}

TEST(Par2Packets, Outcomes) {
  const std::string good = Par2FileDesc("a.001", 10);
  std::string pastEnd = good;
  pastEnd[8] = static_cast<char>(pastEnd[8] + 4);  // says 4 bytes more than the file has: par2 skips it
  const struct {
    const char* what;
    std::string bytes;
    Par2ScanFault fault;
    size_t files;
  } cases[] = {
      {"empty", "", Par2ScanFault::None, 0},
      {"a magic too near the end for a header", good + std::string("PAR2\0PKT", 8), Par2ScanFault::None, 1},
      {"a packet running past the end", pastEnd, Par2ScanFault::None, 0},
      {"a zero byte inside a name", Par2FileDesc(std::string("a.001\0/x", 8), 1), Par2ScanFault::Invalid, 0},
      {"one name, two lengths", good + Par2FileDesc("a.001", 11), Par2ScanFault::Invalid, 1},
      {"a name longer than any file system takes", Par2FileDesc(std::string(5000, 'n'), 1),
       Par2ScanFault::Invalid, 0},
  };
  for (const auto& c : cases) {
    const Par2PacketScan scan = Scan(c.bytes);
    EXPECT_EQ(scan.fault, c.fault) << c.what;
    EXPECT_EQ(scan.files.size(), c.files) << c.what;
  }
}

// Whichever read fails, the scan fails: a description it could not read is never passed over.
TEST(Par2Packets, AnyReadFailureRefusesTheFile) {
  const std::string bytes = Par2FileDesc("a.001", 10) + Par2FileDesc("lnk/evil.txt", 5);
  int total = 0;
  Par2PacketScan whole;
  ScanPar2Packets(
      [&](uint64_t offset, uint8_t* out, size_t n) {
        ++total;
        std::memcpy(out, bytes.data() + offset, n);
        return true;
      },
      bytes.size(), whole);
  ASSERT_TRUE(whole.ok());
  ASSERT_GE(total, 5);  // the block, then each packet's header, length and name
  for (int failAt = 1; failAt <= total; ++failAt) {
    int calls = 0;
    Par2PacketScan scan;
    ScanPar2Packets(
        [&](uint64_t offset, uint8_t* out, size_t n) {
          if (++calls == failAt) return false;
          std::memcpy(out, bytes.data() + offset, n);
          return true;
        },
        bytes.size(), scan);
    EXPECT_EQ(scan.fault, Par2ScanFault::ReadFailed) << "read " << failAt;
  }
  // A file shorter than its size said when the scan began.
  Par2PacketScan cut;
  ScanPar2Packets(
      [&](uint64_t offset, uint8_t* out, size_t n) {
        if (offset + n > bytes.size() - 8) return false;
        std::memcpy(out, bytes.data() + offset, n);
        return true;
      },
      bytes.size(), cut);
  EXPECT_EQ(cut.fault, Par2ScanFault::ReadFailed);
}

}  // namespace
}  // namespace plova
