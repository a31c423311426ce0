/*
 * Maps POSIX permissions and modification times to Windows attribute bits and packed DOS
 * date-times, and back. The Read functions query a file and give a special value on failure, which
 * the Restore functions recognise: invalid attributes are refused, while a time of -1 is skipped
 * as a success. DOS times are local and count in steps of two seconds, so a round trip can lose a
 * second.
 */
#include "platform/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/FileUtil.h"
#include "platform/Paths.h"

namespace plova {

uint32_t ReadSourceAttr(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return kInvalidAttributes;
  uint32_t attr = kAttrArchive;
  if ((st.st_mode & S_IWUSR) == 0) attr |= kAttrReadOnly;
  // stat follows a link, so the write bit is that of its target, while the hidden bit comes from
  // the name given here.
  std::string name = NamePart(path);
  if (!name.empty() && name[0] == '.') attr |= kAttrHidden;
  return attr;
}

bool RestoreSourceAttr(const std::string& path, uint32_t attr) {
  if (attr == kInvalidAttributes) return false;
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode &= ~static_cast<mode_t>(0222);
  // With umask 022 a file of mode 0444 becomes 0644; with umask 002 it becomes 0664.
  if ((attr & kAttrReadOnly) == 0) mode |= S_IWUSR | (0222 & ~static_cast<mode_t>(CurrentUmask()));
  return chmod(path.c_str(), mode) == 0;
}

int32_t ToDosDateTime(time_t t) {
  struct tm tm;
  if (!localtime_r(&t, &tm)) return -1;
  int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return -1;
  int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second would not fit the field
  // 2024-03-05 14:30:20 packs as 44, 3, 5, 14, 30 and 10, which is 0x586573CA.
  uint32_t v = (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
               (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
               (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(sec / 2);
  // Years from 2044 on set the top bit and come out negative, so callers must compare with -1 and
  // not test for less than 0.
  return static_cast<int32_t>(v);
}

time_t FromDosDateTime(int32_t dos) {
  if (dos == -1) return static_cast<time_t>(-1);
  uint32_t v = static_cast<uint32_t>(dos);
  int year = static_cast<int>(v >> 25) + 1980;
  int month = static_cast<int>((v >> 21) & 0x0F);
  int day = static_cast<int>((v >> 16) & 0x1F);
  int hour = static_cast<int>((v >> 11) & 0x1F);
  int minute = static_cast<int>((v >> 5) & 0x3F);
  int sec = static_cast<int>(v & 0x1F) * 2;
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // Zero fails here, as its month is 0. The seconds field can hold 30 and 31, which mean 60 and 62
  // and are refused too.
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap) ||
      hour > 23 || minute > 59 || sec > 59) {
    return static_cast<time_t>(-1);
  }
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = sec;
  tm.tm_isdst = -1;  // let the zone rules decide, as the local time it was taken in
  return mktime(&tm);
}

int32_t ReadDosTime(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return -1;
  return ToDosDateTime(st.st_mtime);
}

bool RestoreDosTime(const std::string& path, int32_t dos) {
  if (dos == -1) return true;
  time_t t = FromDosDateTime(dos);
  if (t == static_cast<time_t>(-1)) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace plova
