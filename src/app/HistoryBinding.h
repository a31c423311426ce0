#pragma once
// The history lists bound to the window's combo boxes (password1, editComment1, password3,
// fileExt1): loading a list into a box's drop-down, saving a used text to the top of its list,
// and the Ctrl/Shift + Delete key that removes entries from a drop-down.
#include <QObject>
#include <string>

#include "platform/HistoryList.h"

class QComboBox;
class QEvent;

namespace plova {

// Fills box's drop-down from list `fileName` of ctx.dataFolder; when the file is missing the
// drop-down holds exactly one entry, the box's current text (possibly empty). The box's text is
// kept. Returns whether the file was read.
bool LoadHistoryList(QComboBox* box, const std::string& fileName, const HistoryContext& ctx);

// Fills fileExt1's drop-down from "extlist.txt"; when that file does not exist, with the nine
// built-in patterns, saved at once. Returns false only when that first save failed.
bool LoadExtensionList(QComboBox* fileExt1, const HistoryContext& ctx);

// Records the box's current text in list `fileName`: empty entries go, the text moves to the top
// (listed once), the box keeps its text, and the list is written (or, with checkHistory on and a
// list other than "extlist.txt", deleted). Returns false when the file could not be written or
// deleted; callers go on with their job regardless.
bool SaveHistoryList(QComboBox* box, const std::string& fileName, const HistoryContext& ctx);
// The box's half of SaveHistoryList: the box shows the list as saved, and the entries to store
// are returned, so that a job can write them (StoreHistoryEntries) off the window's thread.
std::vector<std::string> PromoteHistoryList(QComboBox* box);

// The key handler shared by the four history boxes (editComment1KeyDown): Delete held with exactly
// Ctrl or exactly Shift removes every drop-down entry equal to the box's text and empties the
// text; every other key passes on. The list file changes at the next save.
class HistoryKeyFilter : public QObject {
  Q_OBJECT

 public:
  explicit HistoryKeyFilter(QObject* parent = nullptr);

  // Installs the filter on box and on its line edit (which receives the keys of an editable box).
  void Install(QComboBox* box);

  // Removes every drop-down entry equal to the box's text and empties the text.
  static void RemoveCurrentText(QComboBox* box);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace plova
