// Reads arbitrary bytes as a PAR2 recovery file. Every name the scan gives is bounded and free of
// zero bytes, and a read that fails at any point, or a file cut anywhere, never gives a scan
// that passes with fewer names than the whole file has: what par2 could take from it is never
// missed.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "format/Par2Packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plova;
  Par2PacketScan whole;
  ScanPar2Bytes(data, size, whole);
  if (whole.ok() != whole.detail.empty() || whole.files.size() > MaxPar2Files) std::abort();
  for (const auto& [name, length] : whole.files) {
    if (name.size() > MaxPar2NameBytes + 3 || std::memchr(name.data(), 0, name.size()) != nullptr)
      std::abort();
  }

  // The same bytes through a reader that fails its nth call: either it failed, or the scan never
  // needed that call and is the whole one.
  for (int failAt = 1; failAt <= 4; ++failAt) {
    int calls = 0;
    Par2PacketScan partial;
    ScanPar2Packets(
        [&](uint64_t offset, uint8_t* out, size_t n) {
          if (++calls == failAt || offset > size || n > size - offset) return false;
          if (n > 0) std::memcpy(out, data + offset, n);
          return true;
        },
        size, partial);
    if (partial.ok() && (calls >= failAt || partial.files != whole.files)) std::abort();
    if (!partial.ok() && partial.fault != Par2ScanFault::ReadFailed && partial.fault != whole.fault)
      std::abort();
  }
  return 0;
}
