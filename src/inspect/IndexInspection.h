#pragma once
// Reading an index for display: what the information grid of the join and re-split tabs shows,
// and on the re-split tab every piece's record. Runs on each change of the index box, so a text
// that does not (yet) name an index is no error: the result is simply empty and nothing is
// reported. Only an index whose magic matches but which proves damaged is reported.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "format/EmbeddedIndex.h"
#include "format/Kpx.h"
#include "format/KpxReader.h"
#include "platform/Catalogue.h"

namespace plova {

class JobHost;

inline constexpr char InspectCaption[] = N_("資訊檢查錯誤");
// The pluginName length failure carries its own caption, two spaces longer.
inline constexpr char InspectPluginCaption[] = N_("資訊檢查錯誤  ");
inline constexpr char InspectStrangeText[] = N_("KPX檔案很奇怪喔");
inline constexpr char InspectCannotOpenText[] = N_("KPX檔案無法開啟");

// The grid rows, top to bottom.
enum InfoGridRow : int {
  RowSourceName = 0,
  RowSourceSize = 1,
  RowPieceCount = 2,
  RowComment = 3,
  InfoGridRows = 4
};

// The labels of column 0.
const std::array<std::string, InfoGridRows>& InfoGridLabels();

// The grid's tooltip for the values of column 1: the non-empty ones in row order, joined by a
// line feed. Empty when every value is empty (the tooltip is then off).
std::string InfoGridHint(const std::array<std::string, InfoGridRows>& values);

// The value texts of rows 1 and 2: "1,048,576 Byte", "12 個".
std::string SourceSizeText(int64_t sourceSize);
std::string PieceCountText(int64_t pieceCount);

// 1: the join tab (grid only); 2: the re-split tab (grid and pieces).
enum class InspectionTab : int { Join = 1, ReSplit = 2 };

struct InspectionRequest {
  std::string path;  // the text of the index box as typed
  InspectionTab tab = InspectionTab::Join;
};

// One piece record as read (re-split tab only); dataCrc is kept for the console listing.
struct InspectedPiece {
  std::string pieceName;    // as stored
  std::string displayName;  // as the re-split tab lists it: UTF-8 as is, else decoded from Big5
  int64_t dataSize = 0;
  uint16_t dataCrc = 0;
  int32_t headerIndex = 0;  // disguised sets only
  int32_t headerSize = 0;
};

struct InspectionResult {
  // True once the header and both texts were read: the grid values below are then filled.
  bool filled = false;
  std::array<std::string, InfoGridRows> values;  // column 1, empty when not filled
  std::string hint;                              // InfoGridHint(values)
  // The header as read (valid when filled), and whether it came out of a piece.
  KpxHeader header;
  bool embedded = false;
  int64_t embeddedExtra = 0;
  // Re-split tab, disguised sets: the plugin's name as stored, once it was read (any bytes: it is
  // only shown).
  bool pluginNameRead = false;
  std::string pluginName;
  // Re-split tab: one entry per record read, in index order, up to a failure. `table` is the
  // re-split's piece table (dataSize, and for disguised sets headerIndex/headerSize; the largest
  // dataSize).
  std::vector<InspectedPiece> pieces;
  PieceTable table;
  // The one message reported, when the index is recognised but damaged.
  bool failed = false;
  std::string errorText;
  std::string errorCaption;
};

// Reads the index named by request.path, or the index embedded at the end of that piece. Returns
// an empty result, reporting nothing, while the path is empty or does not lead to a readable
// file beginning with a whole KPX header and its two texts. A recognised index fills the grid
// values; a pieceCount above MaxPieces is then reported as "KPX檔案很奇怪喔", and so is a
// large-form header with sizes no writer produces (before any value is filled). On the re-split tab
// it goes on past the password record to the piece records; a failure there is reported once
// through host ("資訊檢查錯誤", error icon) and the result keeps the pieces read before it.
InspectionResult InspectIndex(const InspectionRequest& request, JobHost& host);

// plova-cli info as one job: the re-split tab's inspection of path, and the index read whole
// beside it (ReadKpxIndex, from the piece that carries it when it is embedded).
struct IndexInfo {
  InspectionResult shown;
  KpxIndex index;
  EmbeddedState embedded;
  // The index ends right after its last record: it has no source checksum, which is no damage (a
  // join restores the file without the whole-file check).
  bool noSourceCrc = false;
  bool ok = false;  // nothing was reported
};

// Reports once through host when the index cannot be read whole: the inspection's message with
// the path and the fault's description, or (InspectCaption) "%1無法開啟" with the description, the
// path and the description for a file that is no index, "KPX檔案很奇怪喔" with the path and the
// description for a truncated or damaged one.
IndexInfo InspectIndexInfo(const std::string& path, JobHost& host);

}  // namespace plova
