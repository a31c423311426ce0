#pragma once
// What the check's report leads to: the report saved as a text file, and the download addresses
// of its bad pieces picked out of a list of the addresses of all pieces, so that exactly those
// pieces can be fetched again.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Catalogue.h"

namespace plova {

class JobHost;
class SetOwnFiles;

inline constexpr char UrlErrorCaption[] = N_("URL抽出錯誤");

// A piece line whose mark is "△：", "▲：" or "×：".
bool IsBadPieceLine(const std::string& line);
// The rule line that opens the report's summary: it begins with "==".
bool IsRuleLine(const std::string& line);
// The piece name of a piece line: what follows its mark.
std::string PieceNameOfLine(const std::string& line);

// The bad pieces of a report, in report order: those above its rule line, or, when the report
// has none (a stopped check), of all its lines.
struct ReportBadPieces {
  bool ruleLineFound = false;
  std::vector<std::string> names;
};
ReportBadPieces BadPiecesOfReport(const std::vector<std::string>& lines);

// The piece names of every piece line of a report, whatever its mark.
std::vector<std::string> PieceNamesOfReport(const std::vector<std::string>& lines);

// The output list for the bad pieces: per name, in order, the first line of urlList (lines
// separated by CR, LF or both, empty ones ignored) whose name matches, or "NotFound : " + name.
// A line's name is the part after its last "/", compared ignoring the case of ASCII letters; a
// line without "/" has no name and never matches.
// The list is indexed once, so that thousands of bad pieces cost one pass over it.
std::vector<std::string> UrlListFor(const std::vector<std::string>& names, std::string_view urlList);

// Reads the URL list at urlListPath whole and writes UrlListFor's lines, each ended with CR LF, to
// outputPath (through a temporary renamed into place). Failures are reported through host with
// UrlErrorCaption: an output that own holds, OwnFileRefusal with the output path; the list path +
// "無法讀取", the output path + "無法開啟". True when written.
bool ExtractUrls(const std::string& outputPath, const std::string& urlListPath,
                 const std::vector<std::string>& names, const SetOwnFiles& own, JobHost& host);

// The refusal of an output that is a file of the set, %1 its path.
inline constexpr char OwnFileRefusal[] = N_("%1與原始檔案或分割檔案相同，無法寫入");

// How a URL extraction ended.
enum class UrlJobOutcome {
  Written,  // the output list is in place
  Refused,  // no report, no bad piece in it, or a report that cannot be read
  Stopped,  // the user declined the question or gave no file ("已經停止")
  Failed,   // the URL list could not be read or the output not written
};

// One URL extraction, as the window and the console both run it.
struct UrlJobRequest {
  // The report: its lines as the window shows them, or, when reportLines is null, the saved
  // report at reportPath.
  const std::vector<std::string>* reportLines = nullptr;
  std::string reportPath;
  // Asked once the report has bad pieces: the URL list to read and the output to write; false
  // when the user gave none.
  std::function<bool(std::string& urlListPath, std::string& outputPath)> choosePaths;
  // The files the output must not replace, for the report's piece names (see SetOwnFiles).
  std::function<SetOwnFiles(const std::vector<std::string>& pieceNames)> ownFiles;
};

// Takes the report's bad pieces (BadPiecesOfReport), asks for the files (choosePaths) and writes
// the list (ExtractUrls). Reports exactly once when it writes nothing, with UrlErrorCaption: a
// report that cannot be read (its path + "無法讀取"), an empty one ("沒有經過檢查的話沒辦法把URL抽出喔"),
// one without bad pieces ("錯誤檔案沒有顯示出來"), ExtractUrls's failures; a report without a rule
// line is taken whole only when the user agrees (Question::UrlsFromCutReport), and a No or no
// file chosen is "已經停止". A written list is not reported: the front end shows where it went.
UrlJobOutcome RunUrlJob(const UrlJobRequest& in, JobHost& host);

// A saved report's lines as the window showed them; a report saved in Big5 by an older program
// is decoded line by line. False when the file cannot be read.
bool ReadSavedReport(const std::string& path, std::vector<std::string>& lines);

// Writes the report's lines, each ended with CR LF, through a temporary renamed into place.
bool SaveReport(const std::string& path, const std::vector<std::string>& lines);

inline constexpr char ReportSaveCaption[] = N_("檔案輸出錯誤");

// How a save of the check's report ended.
enum class ReportSaveOutcome {
  Saved,
  Refused,  // no report, no file chosen, or a file of the set
  Failed,   // the write failed; an older file of that name is as it was
};

// The join tab's 檔案輸出 and plova-cli check --save-report as one job.
struct ReportSaveRequest {
  const std::vector<std::string>* lines = nullptr;  // the check's report
  // Asked once there is a report: where to save it; false when the user gave no file.
  std::function<bool(std::string& path)> choosePath;
  // The files the report must not replace, for the report's piece names (see SetOwnFiles).
  std::function<SetOwnFiles(const std::vector<std::string>& pieceNames)> ownFiles;
};

// Saves the report (SaveReport) at the path chosen. Reports once when nothing is saved but a file
// was chosen, or there is no report, with ReportSaveCaption: no report lines
// ("沒有經過檢查的話沒辦法輸出報告喔"), a file of the set (OwnFileRefusal with the path), a failed
// write (the path + "無法寫入"). A saved report is not reported: the front end shows where it went.
ReportSaveOutcome SaveCheckReport(const ReportSaveRequest& in, JobHost& host);

}  // namespace plova
