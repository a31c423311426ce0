#pragma once
// The system's reason for a failure a job is about to report, kept beside the job's own text: a
// console shows it after that text ("a.bin無法開啟: No such file or directory"); the window keeps
// its texts as they are. One cause at a time for the whole process, taken by the next report.

namespace plova {

// Notes `error` (an errno value; 0 notes nothing) as the cause of the failure the job reports
// next. Called right where the system call failed, before anything else can change errno.
void NoteFailureCause(int error);

// The cause noted since the last call, or 0; clears it.
int TakeFailureCause();

}  // namespace plova
