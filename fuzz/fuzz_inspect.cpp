// Reads arbitrary bytes as the file the index box names, on both tabs: at most one report, and
// only for a recognised index; what is shown holds together; a temporary index taken out of a
// piece is gone afterwards.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "format/Kpx.h"
#include "inspect/IndexInspection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plova;
  const std::string folder = fuzz::FreshFolder("inspect");
  const std::string index = folder + "/set.kpx";
  fuzz::WriteBytes(index, data, size);

  for (InspectionTab tab : {InspectionTab::Join, InspectionTab::ReSplit}) {
    fuzz::SilentHost host;
    InspectionRequest request;
    request.path = index;
    request.tab = tab;
    const InspectionResult result = InspectIndex(request, host);

    if (host.questions != 0 || host.passwordBoxes != 0 || host.reports > 1) std::abort();
    if (result.failed != (host.reports == 1)) std::abort();
    if (result.failed && (result.errorText.empty() || result.errorCaption.empty())) std::abort();
    // Only a large-form header with sizes no writer produces is reported before the grid is filled.
    if (result.failed && !result.filled && result.errorText != InspectStrangeText) std::abort();
    if (result.hint != InfoGridHint(result.values)) std::abort();
    if (!result.filled && (!result.hint.empty() || !result.pieces.empty())) std::abort();
    if (result.embedded != (result.embeddedExtra > 0)) std::abort();
    if (tab == InspectionTab::Join && !result.pieces.empty()) std::abort();
    if (result.pieces.size() != result.table.entries.size()) std::abort();
    if (result.filled && result.header.pieceCount >= 0 &&
        result.pieces.size() > static_cast<size_t>(result.header.pieceCount)) {
      std::abort();
    }
    for (const InspectedPiece& piece : result.pieces) {
      if (piece.pieceName.empty() || piece.dataSize < 0 || piece.dataSize > result.table.largestDataSize)
        std::abort();
    }
    if (fuzz::TreeNames(folder) != std::set<std::string>{"set.kpx"}) std::abort();
  }
  if (fuzz::ReadBytes(index) != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
  return 0;
}
