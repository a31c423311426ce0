#pragma once
// The re-split tab's job on the window side: the request built from the tab's controls (and the
// split tab's subfolder rule), run beside the window's event loop, with list2's ticks taken off
// the pieces as they are made.
#include "split/ReSplit.h"

namespace plova {

class JobHost;
class TformMain;

class ReSplitJob {
 public:
  explicit ReSplitJob(TformMain& form) : form_(form) {}

  // btnStart1 on the re-split tab. Runs between the window's EnableInputs calls.
  void Run(JobHost& host);

  // The re-split the controls ask for now.
  ReSplitRequest Request() const;

  // What the last run left.
  const ReSplitOutputs& lastOutputs() const { return outputs_; }

 private:
  TformMain& form_;
  ReSplitOutputs outputs_;
};

}  // namespace plova
