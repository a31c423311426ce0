#include "platform/FailureCause.h"

#include <locale.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/Catalogue.h"

namespace plova {

namespace {

// Pieces are written on threads of their own: the cause may be noted on any of them.
std::atomic<int> noted{0};

struct Reason {
  int error;
  const char* text;
};

constexpr Reason Reasons[] = {
    {ENOENT, N_("沒有這個檔案或資料夾")},
    {EACCES, N_("沒有存取權限")},
    {EPERM, N_("不允許這個操作")},
    {ENOSPC, N_("磁碟空間不足")},
    {EDQUOT, N_("超過磁碟配額")},
    {EROFS, N_("唯讀的檔案系統")},
    {EIO, N_("輸入輸出錯誤")},
    {EEXIST, N_("檔案已經存在")},
    {EISDIR, N_("這是一個資料夾")},
    {ENOTDIR, N_("不是資料夾")},
    {ENOTEMPTY, N_("資料夾不是空的")},
    {ENAMETOOLONG, N_("檔名太長")},
    {EMFILE, N_("開啟的檔案太多")},
    {ENFILE, N_("系統開啟的檔案太多")},
    {EXDEV, N_("不能跨檔案系統移動")},
    {EBUSY, N_("裝置或資源正在使用中")},
    {ETXTBSY, N_("檔案正在使用中")},
    {EINVAL, N_("無效的參數")},
    {E2BIG, N_("參數清單太長")},
    {ENOMEM, N_("記憶體不足")},
    {EFBIG, N_("檔案太大")},
    {ELOOP, N_("符號連結的層數太多")},
    {ENOEXEC, N_("無法執行的檔案格式")},
    {EPIPE, N_("管線已經中斷")},
    {EOVERFLOW, N_("數值太大")},
    {ENXIO, N_("沒有這個裝置或位址")},
    {ENODEV, N_("沒有這個裝置")},
};

}  // namespace

void NoteFailureCause(int error) {
  if (error != 0) noted.store(error, std::memory_order_relaxed);
}

int TakeFailureCause() { return noted.exchange(0, std::memory_order_relaxed); }

std::string ReasonText(int error) {
  for (const Reason& r : Reasons) {
    if (r.error == error) return Tr(r.text);
  }
  // The window sets the user's locale, whose C library texts may be of a third language.
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c ? ::strerror_l(error, c) : std::strerror(error);
}

std::string DetailReason(int error) {
  TakeFailureCause();
  return ReasonText(error);
}

std::string WithReason(std::string text, int error) {
  if (error != 0) text.insert(std::min(text.find('\n'), text.size()), ": " + ReasonText(error));
  return text;
}

}  // namespace plova
