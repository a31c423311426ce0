#pragma once
// What a run of the par2 program said, as a Par2Result: how it ended (not started, stopped,
// killed, or an exit status with no meaning of its own) and what its output tells of the files.
#include <string>

#include "platform/Subprocess.h"
#include "split/RecoveryFiles.h"

namespace plova {

// Fills result from a run that did not end with an exit status of its own meaning: not started
// (NotInstalled, CannotStart), stopped (Stopped), or killed by a signal (ProgramFailed). False when
// the run ended normally and its status is to be read; result then holds its output and status.
bool TakeRunFailure(const ChildRun& run, const std::string& program, Par2Result& result);

// Makes result a ProgramFailed with its exit status and the last lines it printed.
void FailProgram(Par2Result& result);

// result's targets from the program's "Target: "NAME" - found." lines (and the like) up to the
// check after a repair, and blocksNeeded from "You need N more recovery blocks".
void ParseOutput(const std::string& output, Par2Result& result);

}  // namespace plova
