#pragma once
// Small POSIX file helpers shared by the platform pieces and the engines: whole-file reads with a
// size bound, files that are replaced in one step, folder creation with every missing parent,
// transfers of an exact length, and telling whether two names are one file.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"

namespace plova {

// Largest file ReadWholeFile takes by default: settings and list files are far smaller.
inline constexpr size_t kMaxSmallFile = 16u << 20;

// Reads the regular file at path into out. False when it is missing, unreadable, not a regular
// file or larger than maxBytes (out is then empty). Never blocks on a FIFO.
bool ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes = kMaxSmallFile);

// The tag of the temporaries WriteFileAtomic leaves when it is killed (see SafeFile.h).
inline constexpr char SaveTempTag[] = "save";

// Writes bytes to a temporary file beside path and renames it over path, so readers see either the
// old or the whole new file (stale temporaries of earlier, killed saves in that folder go first). A symbolic
// link at path is followed (its target is replaced). An existing file keeps its permission bits; a new one
// gets 0666 less the umask. False on any failed step (the temporary file is then removed and path is
// untouched).
bool WriteFileAtomic(const std::string& path, const std::string& bytes);

// Creates folder path and every missing parent; the folders made get mode less the umask. True
// when path is a directory afterwards.
bool MakeFolders(const std::string& path, unsigned mode);

// The process's file-creation mask, read without changing it.
unsigned CurrentUmask();

// Writes all of len bytes to fd, retrying short writes and EINTR. False on any error, whose
// errno is noted as the cause of the failure (NoteFailureCause).
bool WriteAll(int fd, const void* data, size_t len);

// Reads exactly len bytes from fd into data, retrying short reads and EINTR. False on an error or
// when the file ends first (data then holds what was read).
bool ReadAll(int fd, void* data, size_t len);

// ReadAll at a file offset (pread): the descriptor's own position is left where it was.
bool ReadAllAt(int fd, void* data, size_t len, int64_t offset);

// Reserves the room of the first length bytes of fd ahead of their writes where that saves the
// writes time: a file system that allocates blocks (ext4, xfs) then finds them in one go; on
// tmpfs the reservation is the page allocation the writes would make anyway, and is left to them.
// Advisory: the file's length stays, and a file system without the room meets it in the writes.
void ReserveRoomAhead(int fd, int64_t length);

// The names in folder ("" for the current one), "." and ".." left out, in byte-wise order; empty
// when it cannot be listed.
std::vector<std::string> ListFolderNames(const std::string& folder);

// Which file a path or descriptor names (device and inode), to tell whether two names are one
// file. An id that could not be told equals no other, not even another such id.
struct FileId {
  uint64_t dev = 0;
  uint64_t ino = 0;
  bool valid = false;
  bool operator==(const FileId& o) const { return valid && o.valid && dev == o.dev && ino == o.ino; }
};

inline FileId FileIdOfStat(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), true};
}

// The file at path: with followLinks what a link leads to, else the link itself. Invalid when
// nothing is there or it cannot be looked at.
FileId FileIdOfPath(const std::string& path, bool followLinks = true);
FileId FileIdOfFd(int fd);

// Opens the regular file at relative, a name read from a file, below folder for reading, without
// ever leaving folder: relative must be IsSafeRelativePath, and no part of it may be a link (each
// folder is entered, and the file opened, without following one). Never blocks on a FIFO and
// never opens a device. A closed descriptor on failure, errno telling why: EINVAL an unsafe
// name; ELOOP or ENOTDIR a link or a file on the way; EISDIR something other than a regular file
// at the end; ENOENT nothing there; others as open() sets them.
UniqueFd OpenBeneath(const std::string& folder, const std::string& relative);

}  // namespace plova
