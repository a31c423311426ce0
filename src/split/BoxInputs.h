#pragma once
// What the split's and re-split's boxes hold before an engine judges it: the numbers the user
// typed, read the one way for the window and the console alike, and the folder limit's caption.
#include <cstdint>
#include <string>

namespace plova {

// The caption the window shows before the folder limit's box, which the refusal of an unusable
// limit begins with: before any choice "資料夾大小", then "資料夾的容量" (by size) or
// "目錄內的檔案數目" (by count).
enum class FolderLimitCaption { Initial, Capacity, PieceCount };
const char* FolderLimitCaptionText(FolderLimitCaption caption);
// The refusal of a split whose folder limit is missing: the caption's text + "請指示一下".
std::string FolderLimitMissingText(FolderLimitCaption caption);

// A box's number as the window reads it: optional spaces around an optionally signed run of
// decimal digits. Returns false for anything else (empty, letters, too many digits).
bool ParseBoxNumber(const std::string& text, int64_t& value);

}  // namespace plova
