#pragma once
// What the join tab's jobs (join, check, delete) take and give: the request as it stands when a
// job starts, the things the engines reach the program through, the report, and what a job
// leaves for the window and the console afterwards.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/EmbeddedIndex.h"
#include "platform/Catalogue.h"

namespace plova {

class JobHost;
class SetDigests;
class SetRandom;
struct PieceRecord;

// The jobs of the join tab, with the values their captions and nested runs go by.
enum class JoinMode { Join = 0, Check = 1, Delete = 2 };

// How a join tab's job ended: Failed when it was refused (a delete not confirmed included), stopped
// or failed, Done otherwise.
enum class SetJobOutcome { Done, Failed };

// How deep the pieces are looked for below the index's folder.
enum class PieceSearch { BesideIndex = 0, OneLevel = 1, TwoLevels = 2, AllLevels = 3 };

// The question a delete asks before it deletes the set's pieces (Question::DeletePieces), and a
// check before it deletes the first bad one (Question::DeleteBadPieces).
inline constexpr char DeletePiecesQuestion[] = N_("分割檔案要刪除");
inline constexpr char DeletePiecesCaption[] = N_("刪除檢查");

// The refusal of an index whose scramble method or set kind no engine here handles.
inline constexpr char UnsupportedVersionText[] = N_("很抱歉 我沒辦法對應這個版本喔");

// The tag of a join's temporary restored file (see platform/SafeFile.h).
inline constexpr char JoinTempTag[] = "join";

// The marks that begin every piece line of a report.
enum class PieceMark { Normal, Problem, Crc, Other };
inline constexpr char MarkNormal[] = "○：";   // present, right length, data matches
inline constexpr char MarkProblem[] = "△：";  // wrong length
inline constexpr char MarkCrc[] = "▲：";      // data does not match dataCrc
inline constexpr char MarkOther[] = "×：";    // cannot be opened, read or written; not deleted
const char* PieceMarkText(PieceMark mark);

// One job on a set, as the user asked for it when the job starts. Texts are UTF-8.
struct JoinRequest {
  std::string indexPath;           // the index, or the last piece carrying an embedded index
  bool restoreIntoFolder = false;  // restore into restoreFolder (else beside the index)
  std::string restoreFolder;
  bool renameRestored = false;  // give the restored file restoredName instead of the stored name
  std::string restoredName;
  std::string password;  // typed for a protected set
  PieceSearch pieceSearch = PieceSearch::BesideIndex;
  bool listOnlyBad = false;          // leave "○：" pieces out of the report
  bool hideSizeErrors = false;       // leave "△：" pieces out of the report (they still count)
  bool groupByMark = false;          // group the report by mark
  bool extractHeaders = false;       // take disguise headers out instead of joining
  bool deleteBadPieces = false;      // check: delete every piece shown to be bad
  bool joinAfterCleanCheck = false;  // check: join without asking when nothing is wrong
  bool restoreAttributes = false;    // join: give the restored file the source's attributes and time
  bool skipWholeFileCheck = false;   // join: no check of the restored file against SourceCrc
  bool deleteAfterJoin = false;      // join: delete the pieces after a good join
  bool chunkedWrites = false;        // write restored data in 1 MiB chunks
  bool useTrash = false;             // delete into the trash
};

// The report of a job: one line per piece, then a summary. The window and the console each
// implement it; ReportLines keeps the lines in memory.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void Clear() = 0;
  virtual void Append(const std::string& line) = 0;
  // Inserts line so that it becomes line number position (0-based); a position at or past the
  // end appends.
  virtual void Insert(size_t position, const std::string& line) = 0;
};

class ReportLines : public ReportSink {
 public:
  void Clear() override { lines.clear(); }
  void Append(const std::string& line) override { lines.push_back(line); }
  void Insert(size_t position, const std::string& line) override;
  std::vector<std::string> lines;
};

// What the engines need of the program around them.
struct JoinOutputs;

struct JoinContext {
  JobHost& host;
  SetRandom& setRandom;  // the scramble stream, seeded by every run
  ReportSink& report;
  // Records the typed password in its history list ("kpxpswd2.txt"); called when a clean check
  // goes on to a join, before the join reads the index. May be empty.
  std::function<void()> savePasswordHistory;
  // Check and join: the threads that read pieces ahead (a join keeps one of them for its
  // writing); 1 reads them one by one on the job's thread, 0 takes DefaultCheckWorkers().
  int checkWorkers = 0;
  // Called the moment the outputs a window shows change while the job runs (the restored name
  // cut to its name part, the index's texts read), so that it can show them before the job's
  // questions; may be empty.
  std::function<void(const JoinOutputs&)> outputsShown{};
};

// What the index says of its set, as shown: source name, source size, piece count, comment.
using IndexValues = std::array<std::string, 4>;

// The outcome of the check of a restored file against the index's SourceCrc; the values are fixed.
enum class VerifyResult { Mismatch = 0, Verified = 1, NotChecked = 2 };

// What a job leaves for the window and the console.
struct JoinOutputs {
  bool deleteOffered = false;    // a join wrote every piece and left the pieces: offer their delete
  bool restoredNameCut = false;  // the request's restoredName was cut to its name part ...
  std::string restoredName;      // ... this text
  bool indexTextsRead = false;   // an engine read the index's texts: indexValues holds them
  IndexValues indexValues;
  // The text the user typed into the password box, when the box was used and accepted. Only
  // for this run: the request's password stays as it was and its history does not get this one.
  bool passwordFromBox = false;
  std::string boxPassword;
  uint16_t passwordKey = 0;  // PasswordKey after the run
  // Outcomes for the console's exit status.
  int checkRuns = 0;  // check runs that reached their summary
  int checkNormal = 0, checkProblem = 0, checkCrc = 0, checkOther = 0;  // of the last one
  bool joinRan = false;                                                 // a join started writing its output
  std::optional<VerifyResult> verifyResult;  // the last join's, when one got that far
  bool deleteBadRefused = false;             // the check's delete of bad pieces was not confirmed
  bool deleteRefused = false;                // the delete was not confirmed: nothing else ran
  bool deleteRan = false;                    // a delete run reached its summary
  int deleteNormal = 0, deleteOther = 0;
  bool headersExtracted = false;  // a header extraction wrote the header of every piece
  // Why the set's SHA-256 list, which every job checks the pieces against, is not used or not
  // wholly (in the user's language); empty when there is none or all of it is used.
  std::string digestProblem;
  bool restoredDigestMismatch = false;  // a join's restored file was not what the list says
};

// Tells ctx's outputsShown, when there is one, of out as it is now.
inline void ShowOutputs(const JoinContext& ctx, const JoinOutputs& out) {
  if (ctx.outputsShown) ctx.outputsShown(out);
}

// State shared by the runs of one job (the window's job state).
struct JoinState {
  EmbeddedState embedded;    // the temporary index taken out of a piece, if any
  uint16_t passwordKey = 0;  // PasswordKey
  std::string joinOutcome;   // JoinOutcome: the closing text a join has pending for its report
  std::shared_ptr<const SetDigests> digests;  // the set's SHA-256 list, when there is one to use
};

}  // namespace plova
