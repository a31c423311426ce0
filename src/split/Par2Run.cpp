#include "split/Par2Run.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "platform/Catalogue.h"
#include "platform/FailureCause.h"

namespace plova {

namespace {

// The last few lines the program printed, for a message.
std::string LastLines(const std::string& output, int count) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find_first_of("\r\n", start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(std::move(line));
    start = end + 1;
  }
  std::string text;
  for (size_t i = lines.size() > static_cast<size_t>(count) ? lines.size() - static_cast<size_t>(count) : 0;
       i < lines.size(); ++i) {
    if (!text.empty()) text += " / ";
    text += lines[i];
  }
  if (text.size() > 400) text = text.substr(text.size() - 400);
  return text;
}

}  // namespace

bool TakeRunFailure(const ChildRun& run, const std::string& program, Par2Result& result) {
  result.output = run.output;
  // What it printed is read for the files it names: say that some of it is missing.
  if (run.outputLost) result.output += Tr("\n(par2程式的部分輸出無法讀取)\n");
  result.exitStatus = run.exitStatus;
  result.verdict = Par2Verdict::Error;
  if (run.spawnError != 0) {
    result.fault = run.spawnError == ENOENT ? Par2Fault::NotInstalled : Par2Fault::CannotStart;
    result.detail = program + ": " + ReasonText(run.spawnError);
    return true;
  }
  if (run.stopped) {
    result.fault = Par2Fault::Stopped;
    return true;
  }
  if (!run.exitStatus) {
    result.fault = Par2Fault::ProgramFailed;
    result.detail = Tr("par2程式被信號%1結束了", run.signal);
    const std::string last = LastLines(run.output, 2);
    if (!last.empty()) result.detail += ": " + last;
    return true;
  }
  return false;
}

void FailProgram(Par2Result& result) {
  result.verdict = Par2Verdict::Error;
  result.fault = Par2Fault::ProgramFailed;
  result.detail = Tr("par2程式的結束狀態是%1", result.exitStatus.value_or(-1));
  const std::string last = LastLines(result.output, 3);
  if (!last.empty()) result.detail += ": " + last;
}

void ParseOutput(const std::string& output, Par2Result& result) {
  std::set<std::string> seen;
  size_t start = 0;
  bool afterRepair = false;
  while (start < output.size()) {
    size_t end = output.find_first_of("\r\n", start);
    if (end == std::string::npos) end = output.size();
    const std::string_view line = std::string_view(output).substr(start, end - start);
    start = end + 1;
    if (line.find("Verifying repaired files") != std::string_view::npos) afterRepair = true;
    constexpr std::string_view need = "You need ";
    if (line.substr(0, need.size()) == need) {
      result.blocksNeeded = std::atoi(std::string(line.substr(need.size())).c_str());
      continue;
    }
    // A file with no whole block left is told of as "File:" (one block a piece makes that any damage).
    constexpr std::string_view target = "Target: \"";
    constexpr std::string_view file = "File: \"";
    const size_t prefix = line.substr(0, target.size()) == target ? target.size()
                          : line.substr(0, file.size()) == file   ? file.size()
                                                                  : 0;
    if (afterRepair || prefix == 0) continue;
    const size_t close = line.rfind("\" - ");
    if (close == std::string_view::npos || close < prefix) continue;
    std::string name(line.substr(prefix, close - prefix));
    const std::string_view state = line.substr(close + 4);
    Par2TargetState s;
    if (state.substr(0, 5) == "found") {
      s = Par2TargetState::Found;
    } else if (state.substr(0, 7) == "missing") {
      s = Par2TargetState::Missing;
    } else {
      s = Par2TargetState::Damaged;  // "damaged", "no data found", "is a match for ..."
    }
    if (seen.insert(name).second) result.targets.push_back({std::move(name), s});
  }
}

}  // namespace plova
