#include "app/RadioGroup.h"

#include <QGridLayout>

namespace plova {

RadioGroup::RadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this)) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(6, 2, 6, 4);
  layout->setHorizontalSpacing(10);
  layout->setVerticalSpacing(2);
  if (columns < 1) columns = 1;
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    group_->addButton(b, i);
    buttons_.push_back(b);
    layout->addWidget(b, i / columns, i % columns);
  }
  connect(group_, &QButtonGroup::buttonToggled, this, &RadioGroup::OnToggled);
  UpdateFocusProxy();
}

QStringList RadioGroup::items() const {
  QStringList texts;
  for (const QRadioButton* b : buttons_) texts.push_back(b->text());
  return texts;
}

int RadioGroup::itemIndex() const { return group_->checkedId(); }

QRadioButton* RadioGroup::button(int index) const {
  return index >= 0 && index < count() ? buttons_[index] : nullptr;
}

void RadioGroup::setItemIndex(int index) {
  if (index < -1) index = -1;
  if (index >= count()) index = count() - 1;
  const int before = itemIndex();
  if (index == before) return;
  updating_ = true;
  if (index < 0) {
    // An exclusive group never lets its last checked button go.
    group_->setExclusive(false);
    buttons_[before]->setChecked(false);
    group_->setExclusive(true);
  } else {
    buttons_[index]->setChecked(true);
  }
  updating_ = false;
  UpdateFocusProxy();
  emit clicked(index);
}

void RadioGroup::OnToggled(QAbstractButton* button, bool checked) {
  if (updating_ || !checked) return;
  UpdateFocusProxy();
  emit clicked(group_->id(button));
}

// Focusing the group (Enter in a size box moves here) lands on the selected item.
void RadioGroup::UpdateFocusProxy() {
  if (buttons_.isEmpty()) return;
  const int index = itemIndex();
  setFocusProxy(buttons_[index < 0 ? 0 : index]);
}

// setItemIndex() already brings an index past the end back to the last item.
void ClampRadioGroup(RadioGroup& group) {
  if (group.itemIndex() < 0) group.setItemIndex(0);
}

}  // namespace plova
