// Reads arbitrary bytes as a last piece that may carry an index: whatever is taken out must be the
// unscrambled tail the trailer names and must read as an index without fault beyond the index's
// own; nothing is ever written beside the piece.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "format/EmbeddedIndex.h"
#include "format/Keystream.h"
#include "format/Kpx.h"
#include "format/KpxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plova;
  const std::string folder = fuzz::FreshFolder("embed");
  const std::string piece = folder + "/set.002";
  fuzz::WriteBytes(piece, data, size);

  EmbeddedState state;
  state.EmbeddedIndexPath = "stale";
  state.EmbeddedExtra = 99;
  LoadEmbeddedIndex(piece, state);
  if (!state.present()) {
    if (state.EmbeddedExtra != 0 || !state.index.empty()) std::abort();
  } else {
    if (state.EmbeddedIndexPath != piece) std::abort();
    const int64_t n = state.EmbeddedExtra - 4;
    if (n < static_cast<int64_t>(KpxHeaderSize) || n > static_cast<int64_t>(size) - 4) std::abort();
    std::vector<uint8_t> tail(data + size - 4 - n, data + size - 4);
    ScrambleIndex(tail.data(), tail.size());
    if (state.index != tail) std::abort();
    if (!std::equal(KpxMagic.begin(), KpxMagic.end(), state.index.begin())) std::abort();

    KpxReader reader;
    if (!OpenJobIndex(reader, piece, state)) std::abort();
    KpxIndex index = ReadKpxIndex(reader);
    (void)DescribeKpxFault(index.fault);
    if (index.fault.error == KpxError::CannotOpen || index.fault.error == KpxError::NotIndex) std::abort();
  }
  if (fuzz::TreeNames(folder) != std::set<std::string>{"set.002"}) std::abort();
  return 0;
}
