#pragma once
// Reading the window's controls by object name, as the jobs do when they gather an engine's
// inputs. A control that is not there reads as empty, unchecked or item 0, so a job started on a
// window without some control still gets well-defined inputs.
#include <QObject>
#include <QString>
#include <string>
#include <vector>

class QComboBox;

namespace plova {

// The child of form named `name` with type T, or nullptr.
template <class T>
T* Control(const QObject& form, const char* name) {
  return form.findChild<T*>(QString::fromLatin1(name));
}

// The text of the QLineEdit `name`; empty when there is none.
QString EditText(const QObject& form, const char* name);
// EditText as UTF-8 bytes.
std::string LineText(const QObject& form, const char* name);
// The current text of the QComboBox `name` as UTF-8 bytes; empty when there is none.
std::string ComboText(const QObject& form, const char* name);
// The drop-down entries of box, in order, as UTF-8 bytes.
std::vector<std::string> ComboItems(const QComboBox& box);
// The item index of the RadioGroup `name` (-1 when none is selected); 0 when there is no group.
int ItemIndex(const QObject& form, const char* name);
// Whether the button `name` (check box or radio button) is checked; false when there is none.
bool Checked(const QObject& form, const char* name);

}  // namespace plova
