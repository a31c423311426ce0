#pragma once
// Recovery data for a set: PAR2 files made, checked and used by the distribution's par2 program
// (par2cmdline), run as a child process with an argument vector, never through a shell. The files
// are ordinary PAR2 files named after the index ("set.KPX" gives "set.par2", "set.vol000+01.par2"
// and so on) and lie beside it; they name the pieces relative to the index's folder, so pieces in
// subfolders are covered, and any PAR2 tool started in that folder can check and repair the set.
//
// The recovery files travel with the set, and par2 reads and writes the files they name. So
// before par2 is run on them they are read whole (format/Par2Packets.h), and every name they hold
// is checked to stay inside the index's folder, to lead through no link, and to be a piece of
// the index with the length the index gives it; recovery files that cannot be read whole, or name
// anything else, are refused and par2 never runs on them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/EmbeddedIndex.h"
#include "format/KpxReader.h"
#include "join/JoinTypes.h"

namespace plova {

class JobHost;

// The Debian package that holds the program: what a user is told to install.
inline constexpr char Par2PackageName[] = "par2";

// The tag of the temporaries of a creation (see platform/SafeFile.h).
inline constexpr char Par2TempTag[] = "par2";

// What a run found of the set.
enum class Par2Verdict {
  AllGood,        // every file is whole (create: the recovery files are in place; repair: done)
  Repairable,     // verify: files are missing or damaged, and there is enough recovery data
  NotRepairable,  // files are missing or damaged beyond the recovery data (blocksNeeded says how far)
  Error,          // no answer: fault says why
};

// Why a run gave Error. Values are stable; detail holds the untranslated specifics.
enum class Par2Fault {
  None,
  NotInstalled,     // no such program on PATH (the package Par2PackageName is not installed)
  CannotStart,      // found but could not be started (detail: the system's reason)
  Stopped,          // the stop poll asked for it: the program was ended
  NoRecoveryFiles,  // verify, repair: no main recovery file beside the index (detail: its path)
  UnsafeName,       // a name leaves the folder, leads through a link, or is one par2 mishandles
                    // (detail: the name and why)
  Unreadable,       // verify, repair: a recovery file could not be read whole (detail: path, where)
  NotOfThisIndex,   // verify, repair: the recovery files describe a file that is no piece of the
                    // index, or a piece with another length (detail: the name and why)
  NoIndex,          // verify, repair of a job: no index tells which pieces they may describe
                    // (detail: path and why)
  PieceUnreadable,  // create: a piece is missing or is not a readable regular file (detail: name)
  BadRequest,       // create: no pieces, a percentage outside 1..100, or a command line too long
  ProgramFailed,    // an exit status without that meaning, or a signal (detail: its last lines)
  Incomplete,       // create: the files made do not name every piece (detail: the first left out)
  CannotWrite,      // create: the recovery files could not be put in place (detail: path, reason)
};

struct Par2Options {
  // The program, looked up in PATH's absolute folders, or run as given when it holds a "/".
  std::string program = "par2";
  // The job's host: its stop poll is asked about five times a second while the program runs, and
  // a stop ends the program (fault Stopped). None: the program runs to its end.
  JobHost* host = nullptr;
};

// One file of the set as the program reported it in its last look.
enum class Par2TargetState { Found, Missing, Damaged };
struct Par2Target {
  std::string name;  // relative to the index's folder
  Par2TargetState state = Par2TargetState::Found;
};

// Why recovery files do not belong to the index (NotOfThisIndex).
enum class Par2Foreign {
  NotAPiece,    // they describe a file the index does not name
  OtherLength,  // they describe a piece with another length than the index gives it
  NamedTwice,   // they describe one piece under two names
  OutOfReach,   // they name a piece where the job's piece search would not take it for the
                // piece: deeper than it looks, or a file of the piece's name other than the one
                // it finds
  OtherContent,  // a piece the index's own check finds good begins otherwise than they say:
                 // they were made for other content under the same names and sizes
};

struct Par2Result {
  Par2Verdict verdict = Par2Verdict::Error;
  Par2Fault fault = Par2Fault::None;
  std::string detail;
  // NotOfThisIndex: why, and the name concerned as the recovery files give it.
  Par2Foreign foreign = Par2Foreign::NotAPiece;
  std::string foreignName;
  std::optional<int> exitStatus;  // the program's; none when it did not run or did not exit normally
  // What the program printed on its standard output and error, the last Par2OutputLimit bytes.
  std::string output;
  // verify and repair: the files the program looked at and what it found, in its order (a repair
  // reports the state before it repaired them).
  std::vector<Par2Target> targets;
  int blocksNeeded = 0;  // NotRepairable: how many more recovery blocks a repair needs (0: unknown)
  // create, verify: how many pieces the recovery files rebuild when they are lost whole, the
  // largest first (none: unknown)
  std::optional<int> piecesRecoverable;
  // create: the recovery files written (paths, main file last); repair: the copies of damaged
  // files the program kept beside them (e.g. "piece.003.1").
  std::vector<std::string> files;
  // create: volumes of an earlier recovery set under the same name, which would be read together
  // with the new one, removed after the new files were in place.
  std::vector<std::string> removed;

  bool ok() const { return verdict == Par2Verdict::AllGood; }
};

// A piece of the index as its recovery files must describe it: its name (the index's, or the
// name its file bears, without a folder) and the length of its file.
// With the index's check of its data (a dataCrc), a present piece whose first 16 KiB differ
// from what the recovery files say, yet whose data the index finds good, shows the recovery files
// were made for other content (an older set copied back over a newer one with the same names and
// sizes): par2 would take the good piece for damaged and put the older one in its place. A set's
// own recovery files never describe a good piece otherwise, so they are refused (OtherContent)
// before par2 runs; a piece that is damaged fails the index's check and is left to par2.
struct RecoveryPiece {
  std::string name;
  std::optional<int64_t> length = 0;  // none: the index gives a length no file has
  int64_t dataOffset = 0;              // where the index's checked data begins in the piece's file
  int64_t dataSize = 0;
  std::optional<uint16_t> dataCrc = std::nullopt;  // the index's CRC of that data, when known
};

// The pieces of index, whose last piece carries embeddedExtra bytes of an embedded index.
std::vector<RecoveryPiece> RecoveryPiecesOf(const KpxIndex& index, int64_t embeddedExtra);

// The index of a set whose recovery files are named after extrasIndexPath, for jobPath (an index,
// or the last piece with its index embedded): the file at jobPath, or the index embedded in it;
// when there is neither, the index embedded in a piece the recovery files name (a split that
// embedded its index and removed the file). False with error (untranslated) when none can be
// read as far as its pieces.
// The file LoadRecoveryIndex reads the index from: jobPath when there is a file there, else the
// piece the recovery files name that carries an embedded index; empty when there is none.
std::string RecoveryIndexHolder(const std::string& jobPath, const std::string& extrasIndexPath);
bool LoadRecoveryIndex(const std::string& jobPath, const std::string& extrasIndexPath,
                       EmbeddedState& embedded, KpxIndex& index, std::string& error);

// The most of the program's output a result keeps.
inline constexpr size_t Par2OutputLimit = 1 << 20;

// The main recovery file of an index: its path with the extension replaced by ".par2" (".par2"
// appended when it has none, or when the index itself ends in ".par2").
std::string RecoveryFilePath(const std::string& indexPath);

// The recovery files of an index that exist: the main file and the files par2 reads with it
// (same name, then ".", anything, ".par2" or ".PAR2"), in byte-wise order. Empty without a main file.
std::vector<std::string> ExistingRecoveryFiles(const std::string& indexPath);

// Whether a file name is that of a main recovery file: it ends in ".par2" (any case) and is not a
// volume's ("set.vol000+01.par2").
bool IsMainRecoveryFileName(const std::string& name);

// The names of the files the index's recovery files protect, relative to its folder, in byte-wise
// order, read from the files themselves without the program. False (with fault and detail in
// result) when there is no main recovery file, or a name is unsafe as above.
bool ReadRecoveryNames(const std::string& indexPath, std::vector<std::string>& names, Par2Result& result);

// Recovery data is sized in whole pieces: any percent of the pieces, rounded up and at least one,
// can be lost, the largest included, and rebuilt. This many.
int PiecesToCover(size_t pieces, int percent);

// How many of the files of these lengths recovery data of recoveryBlocks blocks of blockSize
// bytes rebuilds when they are lost whole, the largest first (a file takes a block for every
// blockSize bytes begun). 0 without a block size.
int PiecesRecoverable(uint64_t blockSize, size_t recoveryBlocks, std::vector<uint64_t> lengths);

// Makes recovery files for pieceNames (relative to the index's folder, "/" between folders) from
// which any PiecesToCover(pieces, percent) of them can be rebuilt: one block a piece, the block as
// large as the largest piece, and that many recovery blocks (result.piecesRecoverable). They are written under temporary names and
// renamed over the recovery files of the index only when the program succeeded and they name
// every piece; a failure before the renames leaves the earlier recovery files as they were. The
// main file is renamed last, so a rename that fails midway (reported as CannotWrite) leaves the
// earlier main file, beside volumes of which some may be the new set's. AllGood, or Error with
// the fault; the files written are listed in result.files.
Par2Result CreateRecoveryFiles(const std::string& indexPath, const std::vector<std::string>& pieceNames,
                               int percent, const Par2Options& options = {});

// Checks the files of the set against the index's recovery files: AllGood, Repairable,
// NotRepairable, or Error. Changes no file. pieces are the index's (RecoveryPiecesOf), found as
// search says: recovery files that describe anything else, or name a piece where the search would
// not take it for the piece, are refused (NotOfThisIndex) before par2 runs.
Par2Result VerifyRecoveryFiles(const std::string& indexPath, const std::vector<RecoveryPiece>& pieces,
                               PieceSearch search, const Par2Options& options = {});

// Repairs the missing and damaged files of the set from the index's recovery files. AllGood when
// nothing was wrong or everything was repaired (the program checks what it wrote), NotRepairable
// when the recovery data is short (nothing is changed then), or Error. The program keeps every
// damaged file it replaced under its name with "." and a number added (listed in result.files,
// whatever the outcome). pieces as for VerifyRecoveryFiles: par2 never runs on recovery files that
// describe anything else.
Par2Result RepairFromRecoveryFiles(const std::string& indexPath, const std::vector<RecoveryPiece>& pieces,
                                   PieceSearch search, const Par2Options& options = {});

// VerifyRecoveryFiles and RepairFromRecoveryFiles for a job on jobPath whose recovery files are
// named after extrasIndexPath: the pieces are those of the index LoadRecoveryIndex finds, looked
// for as search says; Error
// with NoIndex, par2 not run, when it finds none.
Par2Result VerifySetRecovery(const std::string& jobPath, const std::string& extrasIndexPath,
                             PieceSearch search, const Par2Options& options = {});
Par2Result RepairSetRecovery(const std::string& jobPath, const std::string& extrasIndexPath,
                             PieceSearch search, const Par2Options& options = {});

// One line for the user, untranslated: what went wrong and the specifics, e.g. "the par2 program
// is not installed (install the package "par2")". Empty for AllGood.
std::string DescribePar2Result(const Par2Result& result);

}  // namespace plova
