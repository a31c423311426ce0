// Reads arbitrary bytes as a KPX index, whole and field by field as the join engines do, and
// checks that what the reader accepts survives a write and a second read unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "format/KpxReader.h"
#include "format/KpxWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plova;
  KpxReader reader;
  reader.OpenMemory(data, size);
  KpxIndex index = ReadKpxIndex(reader);
  (void)DescribeKpxFault(index.fault);
  if (reader.Position() > reader.Size()) std::abort();
  if (index.ok()) {
    if (static_cast<int>(index.pieces.size()) != index.header.pieceCount) std::abort();
    std::vector<uint8_t> again = EncodeKpxIndex(index);
    if (again.size() > size || !std::equal(again.begin(), again.end(), data)) std::abort();
  }

  // The join engines' way: prologue, then records one by one, then the trailer.
  KpxReader sequential;
  sequential.OpenMemory(data, size);
  KpxIndex prologue;
  if (ReadKpxPrologue(sequential, prologue) && sequential.CheckPieceCount(prologue.header)) {
    PieceRecord record;
    for (int i = 0; i < prologue.header.pieceCount; ++i) {
      if (!sequential.ReadPieceRecord(record, prologue.header)) break;
    }
    (void)ReadSourceCrc(sequential, false);
  }
  if (sequential.error() != index.fault.error || sequential.Position() != reader.Position()) std::abort();
  return 0;
}
