#pragma once
// The system's reason for a failure a job is about to report, kept beside the job's own text: the
// console and the window show it after that text ("a.bin無法開啟: 沒有這個檔案或資料夾"). One
// cause at a time for the whole process, taken by the next report.
#include <string>

namespace plova {

// Notes `error` (an errno value; 0 notes nothing) as the cause of the failure the job reports
// next. Called right where the system call failed, before anything else can change errno.
void NoteFailureCause(int error);

// The cause noted since the last call, or 0; clears it.
int TakeFailureCause();

// The reason an errno value gives, in the program's language. The C library's own texts follow
// only a locale that is generated on the machine, so the causes a user meets carry texts of our
// own; any other value gets the C library's text of the C locale.
std::string ReasonText(int error);

// The reason error gives, for a text that shows it itself (a detail): ReasonText(error), the cause
// noted for the same failure dropped so that the report does not show it twice.
std::string DetailReason(int error);

// text with ": " and the reason error gives at the end of its first line (the line that names the
// file); text itself for 0.
std::string WithReason(std::string text, int error);

}  // namespace plova
