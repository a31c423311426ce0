#include "app/ControlValues.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include "app/Controls.h"
#include "app/RadioGroup.h"

namespace plova {

QString EditText(const QObject& form, const char* name) {
  const QLineEdit* edit = Control<QLineEdit>(form, name);
  return edit ? edit->text() : QString();
}

std::string LineText(const QObject& form, const char* name) { return Bytes(EditText(form, name)); }

std::string ComboText(const QObject& form, const char* name) {
  const QComboBox* box = Control<QComboBox>(form, name);
  return box ? Bytes(box->currentText()) : std::string();
}

std::vector<std::string> ComboItems(const QComboBox& box) {
  std::vector<std::string> items;
  items.reserve(static_cast<size_t>(box.count()));
  for (int i = 0; i < box.count(); ++i) items.push_back(Bytes(box.itemText(i)));
  return items;
}

int ItemIndex(const QObject& form, const char* name) {
  const RadioGroup* group = Control<RadioGroup>(form, name);
  return group ? group->itemIndex() : 0;
}

bool Checked(const QObject& form, const char* name) {
  const QAbstractButton* button = Control<QAbstractButton>(form, name);
  return button && button->isChecked();
}

}  // namespace plova
