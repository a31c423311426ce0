/*
 * Carries history lists between their stored form and the drop-downs of combo boxes, keeping the
 * edit text across each refill. A load replaces the drop-down with what the list file holds or
 * with a fallback; a save works from the drop-down alone, puts the current text on top, refills
 * the box and stores the result. Since a save does not read the file first, a box has to be loaded
 * before it. The key filter changes just the drop-down, so a removal reaches the file with the
 * next save.
 */
#include "app/HistoryBinding.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>
#include <vector>

#include "app/ControlValues.h"
#include "app/Controls.h"
#include "platform/TextCodec.h"

namespace plova {

namespace {

// A list copied from an older Windows install may hold Big5 bytes; show them as their characters.
QString ToQString(const std::string& stored) { return Text(DisplayText(stored)); }

// Replaces the drop-down entries and keeps the edit text: filling an editable box selects its
// first entry, which would overwrite what the user typed.
void SetEntries(QComboBox* box, const std::vector<std::string>& entries, const QString& text) {
  QStringList items;
  items.reserve(static_cast<qsizetype>(entries.size()));
  for (const auto& e : entries) items.push_back(ToQString(e));
  box->clear();
  box->addItems(items);
  box->setEditText(text);
}

}  // namespace

bool LoadHistoryList(QComboBox* box, const std::string& fileName, const HistoryContext& ctx) {
  const QString text = box->currentText();
  if (auto entries = LoadHistoryEntries(ctx, fileName)) {
    SetEntries(box, *entries, text);
    return true;
  }
  SetEntries(box, {Bytes(text)}, text);
  return false;
}

bool LoadExtensionList(QComboBox* fileExt1, const HistoryContext& ctx) {
  const QString text = fileExt1->currentText();
  if (auto entries = LoadHistoryEntries(ctx, ExtensionListFile)) {
    SetEntries(fileExt1, *entries, text);
    return true;
  }
  SetEntries(fileExt1, BuiltInExtensionPatterns(), text);
  // Saving goes through the promotion too, so a text already in the box is stored above the
  // built-in patterns.
  return SaveHistoryList(fileExt1, ExtensionListFile, ctx);
}

std::vector<std::string> PromoteHistoryList(QComboBox* box) {
  const QString text = box->currentText();
  // The drop-down itself is the list here: with entries A, B, C and the text C, the box and the
  // returned entries become C, A, B.
  std::vector<std::string> entries = ComboItems(*box);
  PromoteHistoryText(entries, Bytes(text));
  SetEntries(box, entries, text);
  return entries;
}

bool SaveHistoryList(QComboBox* box, const std::string& fileName, const HistoryContext& ctx) {
  return StoreHistoryEntries(ctx, fileName, PromoteHistoryList(box));
}

HistoryKeyFilter::HistoryKeyFilter(QObject* parent) : QObject(parent) {}

void HistoryKeyFilter::Install(QComboBox* box) {
  box->installEventFilter(this);
  if (QLineEdit* edit = box->lineEdit()) edit->installEventFilter(this);
}

void HistoryKeyFilter::RemoveCurrentText(QComboBox* box) {
  const QString text = box->currentText();
  // Runs backwards because a removal shifts the later entries down: going forwards through A, X, X
  // would skip the second X.
  for (int i = box->count() - 1; i >= 0; --i) {
    if (box->itemText(i) == text) box->removeItem(i);
  }
  box->setEditText(QString());
}

bool HistoryKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Delete) return false;
  // The keypad flag tells where the key sits, not a held modifier.
  const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
  if (held != Qt::ControlModifier && held != Qt::ShiftModifier) return false;

  QComboBox* box = qobject_cast<QComboBox*>(watched);
  // The key usually arrives at the line edit, whose parent is the box.
  if (!box && watched) box = qobject_cast<QComboBox*>(watched->parent());
  if (!box) return false;
  RemoveCurrentText(box);
  // Consumes the key, so that the line edit does not also apply its own Delete shortcut to the
  // text.
  return true;
}

}  // namespace plova
