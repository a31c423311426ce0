#pragma once
// A file's Windows-style attribute bits and its last-write time as a DOS date-time, read from and
// restored to POSIX files.
#include <cstdint>
#include <ctime>
#include <string>

namespace plova {

inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrArchive = 0x20;
// What ReadSourceAttr gives when the file cannot be queried (the Windows "invalid attributes").
inline constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// The attribute bits of path: 0x20 always, | 0x01 when the owner may not write it, | 0x02 when its
// name begins with ".". kInvalidAttributes when path cannot be queried.
uint32_t ReadSourceAttr(const std::string& path);

// Sets or clears the write bits of path from bit 0x01: with it every write bit is cleared; without
// it the owner may write, and group and others get write permission where the umask allows it. The
// other bits have no meaning here and are ignored. False when attr is kInvalidAttributes or the
// mode cannot be read or changed.
bool RestoreSourceAttr(const std::string& path, uint32_t attr);

// t as a local-time DOS date-time (bits 31-25 year - 1980, 24-21 month, 20-16 day, 15-11 hour,
// 10-5 minute, 4-0 seconds / 2); -1 outside the years 1980 to 2107.
int32_t ToDosDateTime(time_t t);

// The time a DOS date-time names in local time; (time_t)-1 for -1 or a value whose fields are not
// a real date and time.
time_t FromDosDateTime(int32_t dos);

// The last-write time of path (read with stat, so no write access is needed) as a DOS date-time;
// -1 when it cannot be read or lies outside the DOS range.
int32_t ReadDosTime(const std::string& path);

// Sets the last-write time of path from a DOS date-time (the access time is left alone). -1
// restores nothing and gives true; false for another invalid value or when the time cannot be set.
bool RestoreDosTime(const std::string& path, int32_t dos);

}  // namespace plova
