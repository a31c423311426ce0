// plova-cli urls REPORT URLLIST OUTPUT: the join tab's URL extraction on a saved check report.
// For every bad piece above the report's rule line, the first address of URLLIST that ends in its
// name, or "NotFound : NAME", into OUTPUT.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "join/SetOwnFiles.h"
#include "join/UrlExtraction.h"
#include "platform/TextCodec.h"
#include "platform/Catalogue.h"

namespace plova::cli {

int RunUrls(Invocation& inv) {
  const std::vector<std::string>& operands = inv.args.operands();
  const std::string& reportPath = operands[0];
  std::vector<std::string> report;
  if (!ReadSavedReport(reportPath, report)) {
    inv.host.ReportResult(Tr("%1無法讀取", MaskControls(reportPath)), Tr(UrlErrorCaption), IconKind::Error);
    return inv.host.ExitStatus();
  }
  std::vector<std::string> names;
  // A No to the question ends the job without writing anything, which is not a success.
  if (!BadPiecesForUrls(report, inv.host, names)) return ExitFailed;
  // The report names the pieces but not where they lie: no file of those names is replaced.
  const SetOwnFiles own = SetOwnFiles::OfNames(PieceNamesOfReport(report), {reportPath, operands[1]});
  if (!ExtractUrls(operands[2], operands[1], names, own, inv.host)) return inv.host.ExitStatus();
  return ExitOk;
}

}  // namespace plova::cli
