#pragma once
// A titled group of radio buttons addressed by item index, with the index semantics the window's
// logic and the settings file rely on: -1 means no item is selected.
#include <QButtonGroup>
#include <QGroupBox>
#include <QList>
#include <QRadioButton>
#include <QStringList>

namespace plova {

class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  // `columns` lays the items out in that many columns, filled row by row.
  RadioGroup(const QString& title, const QStringList& items, int columns = 1, QWidget* parent = nullptr);

  QStringList items() const;
  int count() const { return static_cast<int>(buttons_.size()); }
  // The selected item, or -1 when none is.
  int itemIndex() const;
  // Selects item `index`. An index below -1 counts as -1 (nothing selected) and one at or past the
  // end selects the last item. Emits clicked() when the selection changes.
  void setItemIndex(int index);
  QRadioButton* button(int index) const;

 signals:
  // The selection changed, by the user or by setItemIndex(); `index` is the new item index.
  void clicked(int index);

 private:
  void OnToggled(QAbstractButton* button, bool checked);
  void UpdateFocusProxy();

  QButtonGroup* group_;
  QList<QRadioButton*> buttons_;
  bool updating_ = false;
};

// The clamp applied to radio groups after the settings are read: no selection or a negative index
// selects the first item, an index past the last item the last one.
void ClampRadioGroup(RadioGroup& group);

}  // namespace plova
