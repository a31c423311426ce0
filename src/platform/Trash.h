#pragma once
// Deleting into the desktop's trash (the freedesktop.org trash), where the user can take a file back.
#include <string>

namespace plova {

// Moves the file or folder at path into the user's trash. False when path does not exist, is not
// representable as a file name here, or cannot be moved.
bool MoveToTrash(const std::string& path);

}  // namespace plova
