#pragma once
// What a PAR2 recovery file says of the files it protects, read without the par2 program: the
// name and length of every file description, and the recovery set ids of its packets.
//
// A packet is a 64-byte header (magic "PAR2\0PKT", its length with the header as a 64-bit
// little-endian number, an MD5 of the rest, the recovery set's id, the packet's type) and a
// body. A file description's body holds the file's id, two MD5s, its length and its name, padded
// with zero bytes to a multiple of four.
//
// par2 finds packets by their magic wherever they lie, even inside the data of a damaged packet,
// and uses a packet whose checksum holds. This reader looks at every place a magic occurs,
// whatever the checksum, so what it reports is at least everything par2 can take from the file.
// A packet whose length is no multiple of four, is shorter than its header, or runs past the end
// of the file is passed over, as par2 passes it over.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace plova {

// Longer names are refused rather than judged: no file system takes them.
inline constexpr size_t MaxPar2NameBytes = 4096;
// par2 handles at most this many files in one set.
inline constexpr size_t MaxPar2Files = 32768;

using Par2SetId = std::array<uint8_t, 16>;

// How a scan ended. Values are stable; Par2PacketScan::detail says more (untranslated).
enum class Par2ScanFault {
  None,
  ReadFailed,  // a read failed or the file ended before its size said: nothing it holds is known
  Invalid,     // a file description that no safe use can be made of: a name too long or with a
               // zero byte inside it, more files than par2 takes, or one name with two lengths
};

struct Par2PacketScan {
  std::map<std::string, uint64_t> files;  // every file description's name and length
  // The MD5 of each file's first 16 KiB (the whole file when shorter), as the first file
  // description of that name whose packet checksum holds gives it.
  std::map<std::string, std::array<uint8_t, 16>> first16k;
  std::set<Par2SetId> setIds;             // of every packet
  uint64_t sliceSize = 0;                 // the block size a main packet gives (0: none seen)
  std::set<uint32_t> recoveryExponents;   // of every recovery block: how many the set has
  Par2ScanFault fault = Par2ScanFault::None;
  std::string detail;

  bool ok() const { return fault == Par2ScanFault::None; }
};

// Reads n bytes at offset into data; false when they cannot all be read.
using Par2ReadAt = std::function<bool(uint64_t offset, uint8_t* data, size_t n)>;

// Scans a recovery file of size bytes read through readAt, adding to scan (several files of one
// set go into one scan). Stops at the first fault, which stays in scan. Memory stays bounded
// whatever the size: the file is read in blocks of a megabyte.
void ScanPar2Packets(const Par2ReadAt& readAt, uint64_t size, Par2PacketScan& scan);

// The same over bytes in memory.
void ScanPar2Bytes(const uint8_t* data, size_t size, Par2PacketScan& scan);

// The same over the regular file at path (never followed through a link): a file that cannot be
// opened, is not a regular file, or whose size cannot be told is ReadFailed.
void ScanPar2File(const std::string& path, Par2PacketScan& scan);

}  // namespace plova
