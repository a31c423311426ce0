#pragma once
// The split: cuts a source file into piece files (optionally scrambled, optionally spread over
// numbered subfolders), writes the KPX index describing them, and optionally a CRC list, HTML
// index pages and the index embedded into the last piece. The disguised split is the same run
// with one plugin picture in front of every piece's data. The engine reads nothing but the inputs
// below and talks to the user only through the job host.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/Kpx.h"
#include "format/PiecePlanning.h"
#include "format/Sha256List.h"
#include "split/BoxInputs.h"
#include "split/HtmlIndex.h"

namespace plova {

class JobHost;
class LoadedPlugin;
class RuntimeRandom;
class SetRandom;

// The tag of a split's temporary pieces and index (see platform/SafeFile.h).
inline constexpr char SplitTempTag[] = "split";

// How the source is cut.
enum class SplitBy { Size = 0, Count = 1 };
// The unit of the piece sizes: Byte, KByte, MByte (the factors of SizeUnits).
enum class SizeUnit { Byte = 0, KByte = 1, MByte = 2 };
// What limits a subfolder: its size in MByte, or its number of pieces.
enum class FolderLimit { Size = 0, PieceCount = 1 };

// One split, as the user asked for it when the job starts. Numbers the user typed stay the raw
// texts, so that the one parser here judges them for the window and the console alike.
struct SplitRequest {
  std::string sourcePath;
  std::string sourceShown;  // how messages name the source when not by sourcePath ("-": standard input)
  std::string indexPath;  // its folder receives the pieces
  SplitBy splitBy = SplitBy::Size;
  std::string smallestSizeText;  // by size: the smallest and largest piece size, in `unit`
  std::string largestSizeText;
  SizeUnit unit = SizeUnit::KByte;
  std::string pieceCountText;  // by count
  PieceNaming naming = PieceNaming::Digits3;
  std::string namePrefix;                  // before every piece's name
  std::string extensionPattern;            // e.g. "*.pdf"
  std::vector<std::string> extensionList;  // the patterns a random extension is drawn from
  bool randomExtension = false;            // a random extension per piece from the list
  std::optional<size_t> foundExtIndex = 0;  // where the pattern stands in the list (FindExtInList)
  bool scramble = false;                   // scramble the data (method 3)
  std::string password;
  std::string comment;
  bool useSubfolders = false;  // spread the pieces over numbered subfolders
  FolderLimit folderLimit = FolderLimit::Size;
  std::string folderLimitText;  // MByte or pieces per subfolder
  FolderLimitCaption folderLimitCaption = FolderLimitCaption::Capacity;
  SubfolderNaming subfolderNaming = SubfolderNaming::Digits1From0;
  bool writeCrcList = false;  // also write the CRC list
  bool writeHtmlPages = false;
  bool embedIndex = false;     // embed the index into the last piece (full split)
  bool chunkedWrites = false;  // write piece files in 1 MiB chunks
  // Disguised split only.
  std::string pluginName;       // the plugin's name, stored in the index
  bool randomPictures = false;  // each piece's picture drawn at random, else taken in turn
  bool fixedExtension = false;  // the extension of extensionPattern instead of the picture's own
};

// What the engine needs of the program around it.
struct SplitContext {
  JobHost& host;
  RuntimeRandom& runtimeRandom;  // piece sizes, random names and extensions, HTML patterns
  SetRandom& setRandom;          // the scramble stream, seeded by the run
  std::string dataFolder;        // where html.def lives
  HtmlReseed htmlReseed = HtmlReseed::FromClock;
  // Called the moment the run exchanges the two size texts, so that the window can show them
  // exchanged while the split runs; may be empty.
  std::function<void()> exchangeSizes;
  // The pictures of a disguised split; read only, and not changed while the run lasts.
  const LoadedPlugin* plugin = nullptr;
  // A full run takes the SHA-256 digests the set's list needs (SplitOutputs): each piece file's
  // beside its CRC on its writer's thread, the source's on a thread of its own that reads it in
  // order while the writers read it.
  bool takeDigests = false;
  // How many pieces are written at once; 0: one per core the process may use. At most 8.
  int writers = 0;
  // When plugin is null: the plugin folder RunSplitJob loads the plugin in.pluginName names from
  // for a disguised split; empty: a plain split.
  std::string pluginFolder{};
};

// What the run leaves for the window.
struct SplitOutputs {
  bool sizesExchanged = false;  // the two size texts were exchanged; the window shows it
  PieceTable pieces;            // the planned pieces (short names, sizes)
  uint16_t passwordKey = 0;     // the key the password folded into the scramble seed
  bool pluginMissing = false;   // a disguised split found no plugin loaded: show where to choose one
  // The pieces put in place (the index's folder, a subfolder, the name), in piece order.
  std::vector<std::string> piecePaths;
  // With SplitContext::takeDigests, after a good full run: the source's digests by block, and by
  // piece the digest of its file as written (none for the last piece when the index went into it
  // after).
  std::optional<RestoredBlocks> sourceBlocks;
  std::vector<std::optional<Sha256Digest>> pieceDigests;
};

enum class SplitMode { Full = 0, IndexOnly = 1 };

// How a split job ended; it is reported once through the host either way.
enum class SplitOutcome {
  Done,          // the pieces (or the index alone) and every extra asked for are in place
  ExtrasFailed,  // the pieces are in place, but an extra asked for could not be made, or a stale
                 // one removed (a warning)
  Failed,        // refused, failed or stopped (an error)
};

// Runs one split and reports its outcome once through ctx.host: caption "分割錯誤" with the
// error icon for every refusal and failure (the first: a source path equal to the index path,
// ignoring the case of ASCII letters, "這個KPX檔名無法使用"), "分割結束" with the information icon on
// success. Progress: the status text before each piece, the amount in bytes after every block.
// Index-only writes the index (and CRC list, and an entry-less HTML page without subfolders)
// but no piece, no subfolder and no embedding. Every file the run opened is closed on return;
// what was written stays on disk. Done or Failed.
SplitOutcome SplitPlain(SplitMode mode, const SplitRequest& in, SplitContext& ctx, SplitOutputs& out);

// The disguised split: as SplitPlain, but every piece file is a picture of ctx.plugin followed by
// the piece's data, and the index is a disguised set naming the plugin (in.pluginName) and, per
// piece, the picture and its size. A drawn piece size is picture + data. Refuses to run without a
// loaded plugin ("請指定要使用的外掛", out.pluginMissing), and by size when the smallest size is
// below the largest picture (" 您偽裝外掛的大小比分割大小還要大"). When a drawn size leaves no room
// for data after its picture, the piece carries one data byte: a piece without data could not be
// read back.
SplitOutcome SplitDisguised(SplitMode mode, const SplitRequest& in, SplitContext& ctx, SplitOutputs& out);

// The first check of every split: a source path equal to the index path, ignoring the case of
// letters, is refused ("這個KPX檔名無法使用", reported through host). True when the names differ.
// The window also asks it before it refuses a split it cannot run.
bool CheckIndexName(const SplitRequest& in, JobHost& host);

}  // namespace plova
