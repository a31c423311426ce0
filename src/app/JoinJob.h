#pragma once
// The join tab's three jobs on the window side: the request built from the tab's controls (and
// the settings tab's join options), the password history saved before a join, the report memo
// list3 as the engines' report sink, and showing what a job leaves (btnDelFile1, the cut
// changeFileName, the information grid).
#include <optional>
#include <string>
#include <vector>

#include "join/JoinTypes.h"

namespace plova {

class JobHost;
class SecretStore;
class TformMain;

class JoinJob {
 public:
  // Works on form's pages; the password history lives in dataFolder; secrets protects the
  // password list (none: it is neither read nor written).
  JoinJob(TformMain& form, std::string dataFolder, SecretStore* secrets);

  // btnStart1 on the join tab: password3's history ("kpxpswd2.txt"), then the join.
  void RunStart(JobHost& host);
  // btnCheck ("檢查") on the join tab: the check.
  void RunCheck(JobHost& host);
  // btnDelFile1: the delete job, which asks first.
  void RunDelete(JobHost& host);

  // The job the tab's controls ask for now.
  JoinRequest Request() const;
  // What the last job left.
  const JoinOutputs& lastOutputs() const { return outputs_; }

 private:
  // passwords: the password list to write before the job (a join started from its button).
  void Run(JoinMode mode, JobHost& host, std::optional<std::vector<std::string>> passwords = std::nullopt);
  void ApplyOutputs();
  // On the window's thread: the restored name as cut and the index's texts in fileInfo1.
  void ShowIndexAndName(const JoinOutputs& outputs);

  TformMain& form_;
  std::string dataFolder_;
  SecretStore* secrets_;
  JoinOutputs outputs_;
};

}  // namespace plova
