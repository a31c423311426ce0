// plova-cli urls REPORT URLLIST OUTPUT: the join tab's URL extraction on a saved check report.
// For every bad piece above the report's rule line, the first address of URLLIST that ends in its
// name, or "NotFound : NAME", into OUTPUT.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "join/SetOwnFiles.h"
#include "join/UrlExtraction.h"

namespace plova::cli {

int RunUrls(Invocation& inv) {
  const std::vector<std::string>& operands = inv.args.operands();
  UrlJobRequest in;
  in.reportPath = operands[0];
  in.choosePaths = [&operands](std::string& urlList, std::string& output) {
    urlList = operands[1];
    output = operands[2];
    return true;
  };
  // The report names the pieces but not where they lie: no file of those names is replaced.
  in.ownFiles = [&operands](const std::vector<std::string>& pieceNames) {
    return SetOwnFiles::OfNames(pieceNames, {operands[0], operands[1]});
  };
  return RunUrlJob(in, inv.host) == UrlJobOutcome::Written ? ExitOk : ExitFailed;
}

}  // namespace plova::cli
