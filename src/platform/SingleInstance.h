#pragma once
// One running copy per user: an exclusive lock on a file in the user's runtime folder, held until
// the process ends (the kernel drops it then, so a crashed copy never blocks the next start).
// The holder also listens on a socket beside the lock file for a second copy's file (Handover.h).
#include <string>
#include <vector>

namespace plova {

enum class InstanceLock {
  Acquired,       // this process holds the lock
  HeldElsewhere,  // another process holds it
  Unavailable,    // no lock could be set up (no usable folder, the file cannot be opened, ...)
};

// The folder for the lock file, with a trailing "/": ChooseRuntimeFolder over $XDG_RUNTIME_DIR,
// then $TMPDIR when absolute (else "/tmp"), then the user's cache folder ($XDG_CACHE_HOME when absolute, else
// $HOME/.cache): another user who took /tmp/plova-<uid> first cannot keep the program from starting. Every
// copy goes through the same steps, so all of a user's copies meet in one folder. Empty when none is usable.
std::string RuntimeFolder();

// xdg with a trailing "/" when it is an absolute path to a directory of ours that others cannot
// write, else the first PrivateRuntimeFolder(base) of bases that is usable; empty when none is.
std::string ChooseRuntimeFolder(const char* xdg, const std::vector<std::string>& bases);

// base + "/plova-<uid>/", created with mode 0700 when missing. Empty unless it is a real directory
// (not a link) owned by this user; one that others may enter is narrowed to 0700.
std::string PrivateRuntimeFolder(const std::string& base);

// Takes an exclusive lock on folder/name and keeps it for the life of the process (the descriptor
// stays open and is closed on exec). Asking again in the same process for the same file gives
// Acquired; a forked child that asks gets HeldElsewhere while the parent lives.
InstanceLock LockInstanceFile(const std::string& folder, const std::string& name);

// The single-instance check at start-up: true only when this process now holds the lock named
// name in RuntimeFolder(); false when another process holds it or no lock could be set up (the
// program then ends, as for a second copy).
bool AcquireSingleInstance(const std::string& name);

}  // namespace plova
