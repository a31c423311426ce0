#pragma once
// What the join tab's jobs (join, check, delete) take and give: the tab's inputs as they stand
// when a job starts, the things the engines reach the program through, the report memo list3,
// and what a job leaves for the window afterwards.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/EmbeddedIndex.h"

namespace plova {

class JobHost;
class SetRandom;

// Job modes of the join tab.
inline constexpr int JoinModeJoin = 0;
inline constexpr int JoinModeCheck = 1;
inline constexpr int JoinModeDelete = 2;

// The refusal of an index whose scramble method or set kind no engine here handles.
inline constexpr char UnsupportedVersionText[] = "很抱歉 我沒辦法對應這個版本喔";

// The tag of a join's temporary restored file (see platform/SafeFile.h).
inline constexpr char JoinTempTag[] = "join";

// The marks that begin every report line of list3.
enum class PieceMark { Normal, Problem, Crc, Other };
inline constexpr char MarkNormal[] = "○：";   // present, right length, data matches
inline constexpr char MarkProblem[] = "△：";  // wrong length
inline constexpr char MarkCrc[] = "▲：";      // data does not match dataCrc
inline constexpr char MarkOther[] = "×：";    // cannot be opened, read or written; not deleted
const char* PieceMarkText(PieceMark mark);

// The join tab's controls (and the settings tab's options the join engines read), by control
// name. Texts are UTF-8; modeSubDir3 is the radio group's item index.
struct JoinInputs {
  std::string editKPX3;        // index file, or the last piece carrying an embedded index
  std::string editDest3;       // restore folder when saveLocation1 is checked
  bool saveLocation1 = false;  // restore into editDest3 (else beside the index)
  std::string changeFileName;  // the restored file's name when checkChangeFileName is checked
  bool checkChangeFileName = false;
  std::string password3;          // the password typed for a protected set
  int modeSubDir3 = 0;            // piece search: 0 beside the index, 1 and 2 levels down, 3 all
  bool checkOnlyNG = false;       // leave "○：" pieces out of the report
  bool checkDispSizeErr = false;  // leave "△：" pieces out of the report
  bool checkSortList = false;     // group the report by mark
  bool checkHeader1 = false;      // take disguise headers out instead of joining
  bool checkDelErrFile = false;   // check: delete every opened piece that is not good
  bool checkAutoCombo = false;    // check: join without asking when nothing is wrong
  bool checkAttr1 = false;        // join: give the restored file the source's attributes and time
  bool checkCRCCheck1 = false;    // join: no whole-file check
  bool checkAutoDelete1 = false;  // join: delete the pieces after a good join
  bool checkSepWrite1 = false;    // write restored data in 1 MiB chunks
  bool checkTrashBox = false;     // delete into the trash
};

// The report memo list3: one line per piece, then a summary. The window and the console each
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
struct JoinContext {
  JobHost& host;
  SetRandom& setRandom;  // the scramble stream, seeded by every run
  ReportSink& list3;
  // Records password3 in its history list ("kpxpswd2.txt"); called when a clean check goes on
  // to a join, before the join reads the index. May be empty.
  std::function<void()> savePasswordHistory;
  // Asked once, before a check deletes its first bad piece (checkDelErrFile): false deletes
  // nothing in this run. Empty: the ticked option is the user's consent (the window).
  std::function<bool()> confirmDeleteBad;
};

// The values of fileInfo1's column 1 (source name, size, piece count, comment), as shown.
using FileInfoValues = std::array<std::string, 4>;

// What a job leaves for the window and the console.
struct JoinOutputs {
  bool btnDelFile1Enabled = false;  // a join wrote every piece and left the pieces in place
  bool changeFileNameCut = false;   // changeFileName was cut to its name part: show it
  std::string changeFileName;       // ... this text
  bool fileInfoSet = false;         // an engine read the index's texts: show them in fileInfo1
  FileInfoValues fileInfo;
  // The text the user typed into the password box, when the box was used and accepted. Only
  // for this run: password3 keeps its own text and its history does not get this one.
  bool passwordFromBox = false;
  std::string boxPassword;
  uint16_t passwordKey = 0;  // PasswordKey after the run
  // Outcomes for the console's exit status.
  int checkRuns = 0;  // check runs that reached their summary
  int checkNormal = 0, checkProblem = 0, checkCrc = 0, checkOther = 0;  // of the last one
  bool joinRan = false;                                                 // a join started writing its output
  int verifyResult = -1;   // the last join's VerifyRestoredFile result (-1: none reached)
  bool deleteBadRefused = false;  // the check's delete of bad pieces was not confirmed
  bool deleteRan = false;         // a delete run reached its summary
  int deleteNormal = 0, deleteOther = 0;
};

// State shared by the runs of one job (the window's job state).
struct JoinState {
  EmbeddedState embedded;    // the temporary index taken out of a piece, if any
  uint16_t passwordKey = 0;  // PasswordKey
  std::string joinOutcome;   // JoinOutcome: the closing text a join has pending for its report
};

}  // namespace plova
