// Reads arbitrary bytes as a last piece that may carry an index: whatever is taken out must be the
// unscrambled tail the trailer names, must read as an index without fault beyond the index's own,
// and must be gone again once the guard ends; nothing is ever left in the data folder.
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
  const std::string dataFolder = fuzz::FreshFolder("embed/data");
  const std::string piece = folder + "/set.002";
  fuzz::WriteBytes(piece, data, size);

  std::string path = piece;
  EmbeddedState state;
  state.EmbeddedIndexPath = "stale";
  state.EmbeddedExtra = 99;
  {
    LoadEmbeddedIndex(path, dataFolder, state);
    EmbeddedIndexGuard guard(state);
    if (state.EmbeddedIndexPath.empty()) {
      if (path != piece || state.EmbeddedExtra != 0) std::abort();
    } else {
      if (path != state.EmbeddedIndexPath) std::abort();
      if (path.rfind(dataFolder + "/" + EmbedTempPrefix, 0) != 0) std::abort();
      const int64_t n = state.EmbeddedExtra - 4;
      if (n < static_cast<int64_t>(KpxHeaderSize) || n > static_cast<int64_t>(size) - 4) std::abort();
      std::vector<uint8_t> tail(data + size - 4 - n, data + size - 4);
      ScrambleIndex(tail.data(), tail.size());
      const std::string taken = fuzz::ReadBytes(path);
      if (taken != std::string(tail.begin(), tail.end())) std::abort();
      if (taken.compare(0, 4, std::string(KpxMagic.begin(), KpxMagic.end())) != 0) std::abort();

      KpxIndex index = ReadKpxIndex(path);
      (void)DescribeKpxFault(index.fault);
      if (index.fault.error == KpxError::CannotOpen || index.fault.error == KpxError::NotIndex) std::abort();
    }
  }
  if (!fuzz::TreeNames(dataFolder).empty()) std::abort();
  if (fuzz::TreeNames(folder) != std::set<std::string>{"data/", "set.002"}) std::abort();
  return 0;
}
