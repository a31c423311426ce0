#include "format/Par2Packets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "format/LittleEndian.h"
#include "format/Md5.h"
#include "platform/Catalogue.h"
#include "platform/FailureCause.h"
#include "platform/FileUtil.h"
#include "platform/UniqueFd.h"

namespace plova {

namespace {

constexpr uint8_t PacketMagic[8] = {'P', 'A', 'R', '2', '\0', 'P', 'K', 'T'};
constexpr size_t PacketHeaderBytes = 64;
constexpr size_t LengthOffset = 8;
constexpr size_t SetIdOffset = 32;
constexpr size_t TypeOffset = 48;
constexpr uint8_t FileDescType[16] = {'P', 'A', 'R', ' ', '2', '.', '0', '\0',
                                      'F', 'i', 'l', 'e', 'D', 'e', 's', 'c'};
constexpr uint8_t MainType[16] = {'P', 'A', 'R', ' ', '2', '.', '0', '\0', 'M', 'a', 'i', 'n', '\0', '\0', '\0', '\0'};
constexpr uint8_t RecoveryType[16] = {'P', 'A', 'R', ' ', '2', '.', '0', '\0',
                                      'R', 'e', 'c', 'v', 'S', 'l', 'i', 'c'};
// A file description's body: file id, whole-file MD5, first-16k MD5, length, then the name.
constexpr size_t FileDesc16kOffset = 32;
constexpr size_t FileDescLengthOffset = 48;
constexpr size_t FileDescNameOffset = 56;
constexpr size_t ScanBlockBytes = size_t{1} << 20;

void Fail(Par2PacketScan& scan, Par2ScanFault fault, std::string detail) {
  scan.fault = fault;
  scan.detail = std::move(detail);
}

// The packet whose magic lies at offset at of a file of size bytes. False when the scan must end.
bool TakePacket(const Par2ReadAt& readAt, uint64_t size, uint64_t at, Par2PacketScan& scan) {
  if (size - at < PacketHeaderBytes) return true;  // too short for a header: par2 sees nothing here
  uint8_t header[PacketHeaderBytes];
  if (!readAt(at, header, sizeof header)) {
    Fail(scan, Par2ScanFault::ReadFailed, Tr("無法讀取位置%1", at));
    return false;
  }
  const uint64_t length = LoadLe64(header + LengthOffset);
  if (length < PacketHeaderBytes || length % 4 != 0 || length > size - at) return true;
  Par2SetId id;
  std::memcpy(id.data(), header + SetIdOffset, id.size());
  scan.setIds.insert(id);
  // The main packet's body begins with the block size, a recovery block's with its exponent.
  const bool main = std::memcmp(header + TypeOffset, MainType, sizeof MainType) == 0;
  const bool recovery = std::memcmp(header + TypeOffset, RecoveryType, sizeof RecoveryType) == 0;
  if ((main && length >= PacketHeaderBytes + 8) || (recovery && length >= PacketHeaderBytes + 4)) {
    uint8_t field[8];
    if (!readAt(at + PacketHeaderBytes, field, main ? 8 : 4)) {
      Fail(scan, Par2ScanFault::ReadFailed, Tr("無法讀取位置%1", at));
      return false;
    }
    if (main && scan.sliceSize == 0) scan.sliceSize = LoadLe64(field);
    if (recovery) scan.recoveryExponents.insert(LoadLe32(field));
    return true;
  }
  if (std::memcmp(header + TypeOffset, FileDescType, sizeof FileDescType) != 0) return true;
  if (length < PacketHeaderBytes + FileDescNameOffset) return true;  // par2 refuses it too
  const uint64_t nameBytes = length - PacketHeaderBytes - FileDescNameOffset;
  // The padding takes up to three bytes beyond the longest name.
  if (nameBytes > MaxPar2NameBytes + 3) {
    Fail(scan, Par2ScanFault::Invalid, Tr("檔名有%1位元組", nameBytes));
    return false;
  }
  uint8_t lengthField[8];
  std::string name(static_cast<size_t>(nameBytes), '\0');
  if (!readAt(at + PacketHeaderBytes + FileDescLengthOffset, lengthField, sizeof lengthField) ||
      !readAt(at + PacketHeaderBytes + FileDescNameOffset, reinterpret_cast<uint8_t*>(name.data()),
              name.size())) {
    Fail(scan, Par2ScanFault::ReadFailed, Tr("無法讀取位置%1", at));
    return false;
  }
  // Anything after the first zero byte would be read by some tools and not by others.
  const size_t zero = name.find('\0');
  if (zero != std::string::npos) {
    if (name.find_first_not_of('\0', zero) != std::string::npos) {
      Fail(scan, Par2ScanFault::Invalid, Tr("檔名裡含有零位元組"));
      return false;
    }
    name.resize(zero);
  }
  const uint64_t fileLength = LoadLe64(lengthField);
  const auto [it, added] = scan.files.emplace(name, fileLength);
  if (!added && it->second != fileLength) {
    Fail(scan, Par2ScanFault::Invalid, Tr("「%1」記載了兩種大小", name));
    return false;
  }
  if (scan.first16k.count(name) == 0) {
    // The header's MD5 covers the packet from the set id on: only a packet that holds is believed.
    std::vector<uint8_t> packet(static_cast<size_t>(length));
    if (!readAt(at, packet.data(), packet.size())) {
      Fail(scan, Par2ScanFault::ReadFailed, Tr("無法讀取位置%1", at));
      return false;
    }
    const Md5Bytes sum = Md5Digest(static_cast<int64_t>(length - SetIdOffset), packet.data() + SetIdOffset);
    if (std::memcmp(sum.data(), packet.data() + 16, sum.size()) == 0) {
      std::array<uint8_t, 16> md5;
      std::memcpy(md5.data(), packet.data() + PacketHeaderBytes + FileDesc16kOffset, md5.size());
      scan.first16k.emplace(name, md5);
    }
  }
  if (scan.files.size() > MaxPar2Files) {
    Fail(scan, Par2ScanFault::Invalid, Tr("超過%1個檔案", MaxPar2Files));
    return false;
  }
  return true;
}

}  // namespace

void ScanPar2Packets(const Par2ReadAt& readAt, uint64_t size, Par2PacketScan& scan) {
  if (!scan.ok()) return;
  // A small file needs no block of a megabyte; the magic's tail from the block before fits too.
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(size, ScanBlockBytes)) + sizeof PacketMagic);
  uint64_t base = 0;  // file offset of buf[0]
  size_t have = 0;
  while (base + have < size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(ScanBlockBytes, size - base - have));
    if (!readAt(base + have, buf.data() + have, want)) {
      Fail(scan, Par2ScanFault::ReadFailed, Tr("無法讀取位置%1", base + have));
      return;
    }
    have += want;
    const uint8_t* p = buf.data();
    const uint8_t* end = buf.data() + have;
    while ((p = static_cast<const uint8_t*>(
                ::memmem(p, static_cast<size_t>(end - p), PacketMagic, sizeof PacketMagic))) != nullptr) {
      const uint64_t at = base + static_cast<uint64_t>(p - buf.data());
      p += 1;
      if (!TakePacket(readAt, size, at, scan)) return;
    }
    // Keep the last bytes: a magic may straddle two blocks.
    const size_t keep = std::min(have, sizeof PacketMagic - 1);
    std::memmove(buf.data(), buf.data() + have - keep, keep);
    base += have - keep;
    have = keep;
  }
}

void ScanPar2Bytes(const uint8_t* data, size_t size, Par2PacketScan& scan) {
  ScanPar2Packets(
      [data, size](uint64_t offset, uint8_t* out, size_t n) {
        if (offset > size || n > size - offset) return false;
        if (n > 0) std::memcpy(out, data + offset, n);
        return true;
      },
      size, scan);
}

void ScanPar2File(const std::string& path, Par2PacketScan& scan) {
  if (!scan.ok()) return;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!fd.IsOpen() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    Fail(scan, Par2ScanFault::ReadFailed, WithReason(path, fd.IsOpen() ? EINVAL : errno));
    return;
  }
  ScanPar2Packets([&fd](uint64_t offset, uint8_t* out,
                        size_t n) { return ReadAllAt(fd.get(), out, n, static_cast<int64_t>(offset)); },
                  static_cast<uint64_t>(st.st_size), scan);
  if (!scan.ok() && scan.fault == Par2ScanFault::ReadFailed) scan.detail = path + ": " + scan.detail;
}

}  // namespace plova
