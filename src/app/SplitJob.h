#pragma once
// The split tab's two jobs on the window side: the request built from the tab's controls, the
// steps the buttons take before the engine (extension lookup, history saves), and showing what
// the engine changed (the exchanged size boxes).
#include <optional>
#include <string>
#include <vector>

#include "format/PiecePlanning.h"
#include "split/SplitPlain.h"

namespace plova {

class JobHost;
class SecretStore;
class TformMain;

class SplitJob {
 public:
  // Works on form's pages; history lists and html.def live in dataFolder; secrets protects the
  // password list (none: that list is neither read nor written).
  SplitJob(TformMain& form, std::string dataFolder, SecretStore* secrets);

  // btnStart1 on the split tab: FindExtInList, the password, comment and extension history saves,
  // then the full split. Runs between the window's EnableInputs calls.
  void RunStart(JobHost& host);
  // btnCheck ("僅KPX") on the split tab: the index-only split, with the extension lookup of the
  // last start.
  void RunIndexOnly(JobHost& host);

  // The split the tab's controls ask for now.
  SplitRequest Request() const;

  // FindExtInList's result of the last start (0 before the first one).
  std::optional<size_t> foundExtIndex() const { return foundExtIndex_; }
  // The planning random source, seeded from the clock when the job was made.
  RuntimeRandom& runtimeRandom() { return runtimeRandom_; }
  // What the last split left: the planned pieces and the password key.
  const SplitOutputs& lastOutputs() const { return outputs_; }

 private:
  // A history list to write with the job: the file and the entries its box shows.
  struct HistorySave {
    const char* fileName;
    std::vector<std::string> entries;
  };
  void Run(SplitMode mode, JobHost& host, const std::vector<HistorySave>& saves);

  TformMain& form_;
  std::string dataFolder_;
  SecretStore* secrets_;
  std::optional<size_t> foundExtIndex_ = 0;
  RuntimeRandom runtimeRandom_;
  SplitOutputs outputs_;
};

}  // namespace plova
