// Runs the join tab's check on arbitrary bytes as the index of a folder holding a few small
// pieces (the names the seeds use: p.000, p.001 beside the index and sub/p.002 one level down),
// with a host that answers No and cancels every password box. The check must report its outcome,
// and must leave every file of the folder as it was and nothing new anywhere in it.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "FuzzSupport.h"
#include "format/SetRandom.h"
#include "join/JoinTypes.h"
#include "join/RunSetJob.h"

namespace {

// Piece k's bytes: also what the seed writer builds its sets from.
std::string PieceBytes(int k, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + static_cast<size_t>(k) * 31 + 1) & 0xFF);
  return bytes;
}

struct PieceFile {
  const char* name;
  std::string bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plova;
  const std::string root = fuzz::FreshFolder("join");
  const std::string set = fuzz::FreshFolder("join/set");
  fuzz::FreshFolder("join/data");  // nothing may appear anywhere under root
  fuzz::FreshFolder("join/set/sub");
  const PieceFile pieces[] = {
      {"p.000", PieceBytes(0, 40)}, {"p.001", PieceBytes(1, 24)}, {"sub/p.002", PieceBytes(2, 9)}};
  for (const PieceFile& p : pieces) fuzz::WriteBytes(set + "/" + p.name, p.bytes.data(), p.bytes.size());
  const std::string index = set + "/set.kpx";
  fuzz::WriteBytes(index, data, size);
  const std::set<std::string> before = fuzz::TreeNames(root);

  // The report options come from the input, so the corpus covers them without a format of its own.
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];

  for (PieceSearch search : {PieceSearch::BesideIndex, PieceSearch::AllLevels}) {
    fuzz::SilentHost host;
    SetRandom random;
    ReportLines report;
    JoinContext ctx{host, random, report, {}, {}};
    JoinRequest in;
    in.indexPath = index;
    in.pieceSearch = search;
    in.listOnlyBad = sum & 1;
    in.hideSizeErrors = sum & 2;
    in.groupByMark = sum & 4;
    if (sum & 8) in.password = "pw";
    in.deleteBadPieces = false;
    in.joinAfterCleanCheck = false;
    JoinOutputs out;
    RunSetJob(JoinMode::Check, in, ctx, out);

    if (host.reports > 1) std::abort();
    if (out.joinRan || out.deleteRan || out.deleteOffered) std::abort();
    if (out.checkRuns > 1) std::abort();
    if (out.checkRuns == 1) {
      const int counted = out.checkNormal + out.checkProblem + out.checkCrc + out.checkOther;
      if (out.checkNormal < 0 || out.checkProblem < 0 || out.checkCrc < 0 || out.checkOther < 0) std::abort();
      if (report.lines.empty() || static_cast<int>(report.lines.size()) > counted + 8) std::abort();
    }
    for (const std::string& line : report.lines) {
      if (line.find_first_of("\r\n") != std::string::npos) std::abort();  // one entry, one line
    }
    if (fuzz::TreeNames(root) != before) std::abort();
    for (const PieceFile& p : pieces) {
      if (fuzz::ReadBytes(set + "/" + p.name) != p.bytes) std::abort();
    }
    if (fuzz::ReadBytes(index) != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
  }
  return 0;
}
