#pragma once
// A desktop notification through the session bus's notification service: shown when a long job
// ends while the user looks at another window. Without a session bus or a service nothing
// happens; the job's report is in the window all the same.
#include <QString>

namespace plova {

void NotifyDesktop(const QString& summary, const QString& body);

}  // namespace plova
