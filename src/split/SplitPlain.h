#pragma once
// The plain split: cuts a source file into piece files (optionally scrambled, optionally spread
// over numbered subfolders), writes the KPX index describing them, and optionally a CRC list,
// HTML index pages and the index embedded into the last piece. The engine reads nothing but the
// inputs below and talks to the user only through the job host.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/Kpx.h"
#include "split/HtmlIndex.h"

namespace plova {

class JobHost;
class RuntimeRandom;
class SetRandom;

// The tag of a split's temporary pieces and index (see platform/SafeFile.h).
inline constexpr char SplitTempTag[] = "split";

// The split tab's inputs as they stand when the job starts. Texts are the controls' texts,
// modes their item indexes.
struct SplitInputs {
  std::string editSrc1;                    // source file
  std::string editKPX1;                    // index file; its folder receives the pieces
  std::string sizeF1;                      // smallest piece size, in sepUnit1's unit
  std::string sizeT1;                      // largest piece size
  std::string splitNum1;                   // number of pieces (by count)
  std::string fileF1;                      // name prefix of every piece
  std::string fileExt1;                    // extension pattern, e.g. "*.pdf"
  std::vector<std::string> fileExt1Items;  // its drop-down list
  std::string password1;
  std::string editComment1;
  std::string label4Caption;    // names the subfolder limit in its refusal
  std::string sizeD1;           // subfolder limit: MByte or files
  int modeSplitPtn1 = 0;        // 0 by size, 1 by count
  int modeSplit1 = 0;           // naming: 0 "000", 1 "aaa", 2 random, 3 "0000"
  int modeKind1 = 0;            // 0 stored as is, 1 scrambled (method 3)
  int modeDirKind1 = 0;         // subfolder limit: 0 by size, 1 by file count
  int modeSubDir1 = 0;          // subfolder name format 0..5
  int sepUnit1 = 1;             // 0 Byte, 1 KByte, 2 MByte
  bool checkDir1 = false;       // spread the pieces over subfolders
  bool checkExtRnd1 = false;    // a random extension per piece from the list
  bool checkCRC1 = false;       // also write the CRC list
  bool checkHTML1 = false;      // also write HTML index pages
  bool checkEmbed1 = false;     // embed the index into the last piece (full split)
  bool checkSepWrite1 = false;  // write piece files in 1 MiB chunks
  int foundExtIndex = 0;        // FindExtInList's result kept by the window
};

// What the engine needs of the program around it.
struct SplitContext {
  JobHost& host;
  RuntimeRandom& runtimeRandom;  // piece sizes, random names and extensions, HTML patterns
  SetRandom& setRandom;          // the scramble stream, seeded by the run
  std::string dataFolder;        // where html.def lives
  HtmlReseed htmlReseed = HtmlReseed::FromClock;
  // Called the moment the run exchanges the two size boxes, so the window shows them exchanged
  // while the split runs; may be empty.
  std::function<void()> exchangeSizes;
};

// What the run leaves for the window.
struct SplitOutputs {
  bool sizesExchanged = false;  // sizeF1 and sizeT1 were exchanged; the window shows it
  PieceTable pieces;            // the planned pieces (short names, sizes)
  uint16_t passwordKey = 0;     // the key the password folded into the scramble seed
};

enum class SplitMode { Full = 0, IndexOnly = 1 };

// Runs one split and reports its outcome once through ctx.host: caption "分割錯誤" with the
// error icon for every refusal and failure, "分割結束" with the information icon on success.
// Index-only writes the index (and CRC list, and an entry-less HTML page without subfolders)
// but no piece, no subfolder and no embedding. Every file the run opened is closed on return;
// what was written stays on disk.
void SplitPlain(SplitMode mode, const SplitInputs& in, SplitContext& ctx, SplitOutputs& out);

// A box's number as the window reads it: optional spaces around an optionally signed run of
// decimal digits. Returns false for anything else (empty, letters, too many digits).
bool ParseBoxNumber(const std::string& text, int64_t& value);

}  // namespace plova
