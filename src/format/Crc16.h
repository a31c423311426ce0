#pragma once
// CRC-16/MCRF4XX: reflected polynomial 0x8408, initial value 0xFFFF, no final XOR.
// Check value over "123456789" is 0x6F91; over no bytes 0xFFFF. It guards every piece's data and
// the whole source of a set, so every form below must give exactly the per-byte loop's values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace plova {

inline constexpr uint16_t Crc16Init = 0xFFFF;
inline constexpr uint16_t Crc16Poly = 0x8408;

// Makes the CRC ready: the tables are fixed at compile time, this picks the fastest path the CPU
// supports. Idempotent and thread-safe; every CRC function also works before it was called.
void BuildCrcTable();

// The 256-entry table: entry i is i shifted right eight times, XORing 0x8408 after each shift
// whose outgoing bit was 1.
const std::array<uint16_t, 256>& CrcTable();

// CRC of len bytes, starting from 0xFFFF.
uint16_t Crc16(const void* data, size_t len);

// Continues a CRC register over len more bytes: Crc16Update(Crc16(a), b) == Crc16(a followed by b).
uint16_t Crc16Update(uint16_t crc, const void* data, size_t len);

// The same function, one table lookup per byte: crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8).
// Slow and obviously right; the other paths are checked against it.
uint16_t Crc16Reference(uint16_t crc, const void* data, size_t len);

// One CRC over A followed by B (a disguise picture followed by the piece's data).
uint16_t Crc16Pair(const void* a, size_t la, const void* b, size_t lb);

// CRC of the next n bytes read from fd (from its current position), read in 1 MiB blocks through
// one buffer, or byte by byte when that buffer cannot be allocated. A read error or an early end
// of file is not reported here: the result is then the CRC of the bytes that could be read, which
// a caller comparing it with a stored CRC sees as a mismatch. n <= 0 gives 0xFFFF.
uint16_t Crc16OfStream(int fd, int64_t n);
// As above, and bytesRead tells how many bytes were read (less than n on an error or early end).
uint16_t Crc16OfStream(int fd, int64_t n, int64_t& bytesRead);

// What Crc16OfFile found of a file.
enum class FileCrcState {
  Read,        // length and crc are the file's length and the CRC of all its bytes
  Unreadable,  // it cannot be opened, is not a regular file, or not all of its bytes could be read
  Empty,       // its length is not above 0; no CRC is produced
};
struct FileCrc {
  FileCrcState state = FileCrcState::Unreadable;
  int64_t length = 0;  // Read only
  uint16_t crc = 0;    // Read only
};
FileCrc Crc16OfFile(const std::string& path);

// The register a split keeps over the raw source while it reads the pieces; its final value is
// the index's SourceCrc.
class RunningCrc {
 public:
  void Reset() { crc_ = Crc16Init; }
  void Update(const void* data, size_t len) { crc_ = Crc16Update(crc_, data, len); }
  uint16_t Value() const { return crc_; }

 private:
  uint16_t crc_ = Crc16Init;
};

// The individual production paths, for tests and benchmarks; Crc16Update picks one of them.
// Table slicing, 16 bytes per step: works on every CPU.
uint16_t Crc16UpdateSlicing(uint16_t crc, const void* data, size_t len);
// Carry-less multiplication folding; true when this CPU (and build) has it.
bool Crc16PclmulSupported();
// Only to be called when Crc16PclmulSupported(); otherwise it falls back to slicing.
uint16_t Crc16UpdatePclmul(uint16_t crc, const void* data, size_t len);

}  // namespace plova
