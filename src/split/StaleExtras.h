#pragma once
// The extras of an index a split has just replaced: a checksum list and recovery files named after
// the index describe the set it replaced, and every job on the new set would read them. They go
// before the new set's own are made, so that a set never carries another set's extras.
#include <string>
#include <vector>

namespace plova {

// Removes the list (Sha256ListPath) and the recovery files (ExistingRecoveryFiles) named after
// indexPath: each only when it is a regular file that is none of ownFiles (the source, the
// pieces), and a recovery file only when it is a PAR2 file. True when nothing is left of them;
// false with failed naming a file that could not be removed.
bool RemoveStaleExtras(const std::string& indexPath, const std::vector<std::string>& ownFiles,
                       std::string& failed);

}  // namespace plova
