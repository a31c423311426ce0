/*
 * Turns a check report into a list of addresses for its bad pieces, and saves check reports.
 * RunUrlJob takes the report from memory or from a saved file, BadPiecesOfReport picks the names,
 * and ExtractUrls matches them against a URL list and writes one line per name. SaveCheckReport
 * writes the report itself to a chosen path. Both jobs get their paths through callbacks and
 * report refusals and failures through the host.
 */
#include "join/UrlExtraction.h"

#include <unordered_map>

#include "format/PiecePlanning.h"
#include "job/JobHost.h"
#include "join/JoinTypes.h"
#include "join/SetOwnFiles.h"
#include "platform/FileUtil.h"
#include "platform/LineFile.h"
#include "platform/TextCodec.h"
#include "platform/Catalogue.h"

namespace plova {

namespace {

// A URL list is read whole; a list of the addresses of 10,000 pieces is a few MB.
constexpr size_t kMaxUrlListBytes = size_t{1} << 30;

bool StartsWith(const std::string& text, std::string_view start) {
  return text.compare(0, start.size(), start) == 0;
}

// The name part of a URL line; false when it has no "/".
bool UrlTail(std::string_view urlLine, std::string_view& tail) {
  const size_t slash = urlLine.rfind('/');
  if (slash == std::string_view::npos) return false;
  tail = urlLine.substr(slash + 1);
  return true;
}

}  // namespace

// These three marks are also among those PieceNameOfLine strips, so a line accepted here yields
// its name there.
bool IsBadPieceLine(const std::string& line) {
  return StartsWith(line, MarkProblem) || StartsWith(line, MarkCrc) || StartsWith(line, MarkOther);
}

bool IsRuleLine(const std::string& line) { return StartsWith(line, "=="); }

// Empty for a line that begins with none of the four marks, which is how PieceNamesOfReport passes
// over the report's other lines.
std::string PieceNameOfLine(const std::string& line) {
  for (const char* mark : {MarkNormal, MarkProblem, MarkCrc, MarkOther}) {
    if (StartsWith(line, mark)) return line.substr(std::string_view(mark).size());
  }
  return {};
}

// Unlike BadPiecesOfReport, this takes good pieces too and does not stop at a rule line: the names
// serve to protect files from being overwritten, so more of them is the careful choice.
std::vector<std::string> PieceNamesOfReport(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    std::string name = PieceNameOfLine(line);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// Reading ends at the first line starting with "==", so marked lines after it are not collected.
// ruleLineFound stays false when the report has no such line, and RunUrlJob then asks before going
// on.
ReportBadPieces BadPiecesOfReport(const std::vector<std::string>& lines) {
  ReportBadPieces bad;
  for (const std::string& line : lines) {
    if (IsRuleLine(line)) {
      bad.ruleLineFound = true;
      break;
    }
    if (IsBadPieceLine(line)) bad.names.push_back(PieceNameOfLine(line));
  }
  return bad;
}

namespace {

// A URL list read once for many pieces: per name (ASCII letters folded), its first line. It
// points into the list, which must outlive it.
class UrlListIndex {
 public:
  explicit UrlListIndex(std::string_view urlList);
  // The first line whose name is name, ASCII letters folded; empty when there is none.
  std::string_view FirstLineOf(std::string_view name) const;

 private:
  std::unordered_map<std::string, std::string_view> firstLine_;
};

UrlListIndex::UrlListIndex(std::string_view urlList) {
  size_t at = 0;
  while (at < urlList.size()) {
    // Either character ends a line, so "\r\n" leaves an empty line between the two, which is
    // skipped below.
    size_t end = urlList.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = urlList.size();
    const std::string_view line = urlList.substr(at, end - at);
    std::string_view tail;
    // try_emplace leaves an existing entry alone, which makes the first line of a name win. The
    // key is a folded copy, while the value is a view of the line as it stands in the list.
    if (!line.empty() && UrlTail(line, tail)) firstLine_.try_emplace(LowerAscii(tail), line);
    at = end + 1;
  }
}

std::string_view UrlListIndex::FirstLineOf(std::string_view name) const {
  const auto found = firstLine_.find(LowerAscii(name));
  return found != firstLine_.end() ? found->second : std::string_view();
}

// The output line for one bad piece: the first line of the list whose name matches, or
// "NotFound : " + name.
std::string FindUrlForPiece(const UrlListIndex& urls, const std::string& name) {
  // An indexed line holds at least its "/", so an empty view can only mean that the name was not
  // found.
  const std::string_view line = urls.FirstLineOf(name);
  return line.empty() ? "NotFound : " + name : std::string(line);
}

}  // namespace

// Gives one line per name, in the order of names, repeated names included. The lines are copied
// out of urlList, so the result does not depend on it afterwards.
std::vector<std::string> UrlListFor(const std::vector<std::string>& names, std::string_view urlList) {
  const UrlListIndex urls(urlList);
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(FindUrlForPiece(urls, name));
  return out;
}

bool ExtractUrls(const std::string& outputPath, const std::string& urlListPath,
                 const std::vector<std::string>& names, const SetOwnFiles& own, JobHost& host) {
  // Tested before anything is read or written, so a refused output path leaves the file there as
  // it was.
  if (own.Holds(outputPath)) {
    host.ReportResult(Tr(OwnFileRefusal, MaskControls(outputPath)), Tr(UrlErrorCaption), IconKind::Error);
    return false;
  }
  std::string urlList;
  if (!ReadWholeFile(urlListPath, urlList, kMaxUrlListBytes)) {
    host.ReportResult(Tr("%1無法讀取", MaskControls(urlListPath)), Tr(UrlErrorCaption), IconKind::Error);
    return false;
  }
  if (!WriteLinesAtomic(outputPath, UrlListFor(names, urlList))) {
    host.ReportResult(Tr("%1無法開啟", MaskControls(outputPath)), Tr(UrlErrorCaption), IconKind::Error);
    return false;
  }
  return true;
}

// The steps go from the report to the user's choices: paths are asked for only once there are bad
// names to look up. Each way out before ExtractUrls reports its reason through refuse, a cancelled
// choice included.
UrlJobOutcome RunUrlJob(const UrlJobRequest& in, JobHost& host) {
  auto refuse = [&](const std::string& text, UrlJobOutcome outcome) {
    host.ReportResult(text, Tr(UrlErrorCaption), IconKind::Error);
    return outcome;
  };
  std::vector<std::string> saved;
  // Lines given in the request take precedence, and the saved report is then not read at all.
  if (!in.reportLines && !ReadSavedReport(in.reportPath, saved)) {
    return refuse(Tr("%1無法讀取", MaskControls(in.reportPath)), UrlJobOutcome::Refused);
  }
  const std::vector<std::string>& lines = in.reportLines ? *in.reportLines : saved;
  if (lines.empty()) return refuse(Tr("沒有經過檢查的話沒辦法把URL抽出喔"), UrlJobOutcome::Refused);
  ReportBadPieces bad = BadPiecesOfReport(lines);
  // A report with its rule line skips the question; without one, a "no" ends the job as Stopped.
  if (!bad.ruleLineFound && !host.AskYesNo(Question::UrlsFromCutReport,
                                           Tr("沒有經過最後的檢查而直接結合的話你認為好嗎?"), Tr("URL抽出檢查"))) {
    return refuse(Tr("已經停止"), UrlJobOutcome::Stopped);
  }
  if (bad.names.empty()) return refuse(Tr("錯誤檔案沒有顯示出來"), UrlJobOutcome::Refused);
  std::string urlList;
  std::string output;
  if (!in.choosePaths || !in.choosePaths(urlList, output)) return refuse(Tr("已經停止"), UrlJobOutcome::Stopped);
  // Without the callback the set's files are unknown, but Holds still turns down an output path
  // where an index lies.
  const SetOwnFiles own = in.ownFiles ? in.ownFiles(PieceNamesOfReport(lines)) : SetOwnFiles::OfNames({}, {});
  return ExtractUrls(output, urlList, bad.names, own, host) ? UrlJobOutcome::Written : UrlJobOutcome::Failed;
}

// lines is replaced only after the whole file has been read; a failed read leaves it unchanged.
bool ReadSavedReport(const std::string& path, std::vector<std::string>& lines) {
  std::string text;
  if (!ReadWholeFile(path, text, kMaxUrlListBytes)) return false;
  lines = SplitLines(text);
  for (std::string& line : lines) line = DisplayText(line);
  return true;
}

bool SaveReport(const std::string& path, const std::vector<std::string>& lines) {
  return WriteLinesAtomic(path, lines);
}

ReportSaveOutcome SaveCheckReport(const ReportSaveRequest& in, JobHost& host) {
  const std::string caption = Tr(ReportSaveCaption);
  // Without a check there is no report, and an older one of the chosen name must stay.
  if (!in.lines || in.lines->empty()) {
    host.ReportResult(Tr("沒有經過檢查的話沒辦法輸出報告喔"), caption, IconKind::Error);
    return ReportSaveOutcome::Refused;
  }
  std::string path;
  // A cancelled choice ends silently as Refused, whereas RunUrlJob reports that it stopped.
  if (!in.choosePath || !in.choosePath(path)) return ReportSaveOutcome::Refused;
  // The set's files are gathered only after a path is chosen, with the names of the report's own
  // pieces added, so that the report cannot replace one of them.
  if (in.ownFiles && in.ownFiles(PieceNamesOfReport(*in.lines)).Holds(path)) {
    host.ReportResult(Tr(OwnFileRefusal, path), caption, IconKind::Error);
    return ReportSaveOutcome::Refused;
  }
  if (!SaveReport(path, *in.lines)) {
    host.ReportResult(Tr("%1無法寫入", path), caption, IconKind::Error);
    return ReportSaveOutcome::Failed;
  }
  return ReportSaveOutcome::Saved;
}

}  // namespace plova
