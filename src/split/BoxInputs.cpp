#include "split/BoxInputs.h"

#include "platform/Catalogue.h"

namespace plova {

const char* FolderLimitCaptionText(FolderLimitCaption caption) {
  switch (caption) {
    case FolderLimitCaption::Initial:
      return N_("資料夾大小");
    case FolderLimitCaption::PieceCount:
      return N_("目錄內的檔案數目");
    case FolderLimitCaption::Capacity:
      break;
  }
  return N_("資料夾的容量");
}

std::string FolderLimitMissingText(FolderLimitCaption caption) {
  switch (caption) {
    case FolderLimitCaption::Initial:
      return Tr("資料夾大小請指示一下");
    case FolderLimitCaption::PieceCount:
      return Tr("目錄內的檔案數目請指示一下");
    case FolderLimitCaption::Capacity:
      break;
  }
  return Tr("資料夾的容量請指示一下");
}

bool ParseBoxNumber(const std::string& text, int64_t& value) {
  size_t i = 0;
  size_t end = text.size();
  while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == end || end - i > 18) return false;
  int64_t v = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace plova
