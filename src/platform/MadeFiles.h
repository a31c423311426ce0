#pragma once
// What a job has put on the disk, so that a stopped job can take it away again: files and folders
// are noted before the job may create them, with whether something was already there, and only
// what was not is removed.
#include <string>
#include <vector>

namespace plova {

class MadeFiles {
 public:
  // Before the job may create or replace the file at path.
  void NoteFile(const std::string& path);
  // Before the job makes folder path with its missing parents (MakeFolders).
  void NoteFolders(const std::string& path);

  struct Removal {
    int removed = 0;                   // files removed
    std::vector<std::string> failed;   // files of the job still there
  };
  // Removes every noted file that was not there when noted and is a regular file now (a link or
  // folder in its place is someone else's), newest first, then every folder the job made that is
  // empty now, deepest first. A file that was there before the job is never removed, even when
  // the job replaced it: its name was not the job's to take away.
  Removal RemoveMade();

 private:
  std::vector<std::string> files_;    // not there when noted
  std::vector<std::string> folders_;  // missing when noted, parents first
};

}  // namespace plova
