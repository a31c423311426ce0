/*
 * Walks a combo box by index and passes each entry's text through Bytes, keeping blank and
 * repeated entries.
 */
#include "app/ControlValues.h"

#include <QComboBox>

#include "app/Controls.h"

namespace plova {

std::vector<std::string> ComboItems(const QComboBox& box) {
  std::vector<std::string> items;
  items.reserve(static_cast<size_t>(box.count()));
  for (int i = 0; i < box.count(); ++i) items.push_back(Bytes(box.itemText(i)));
  return items;
}

}  // namespace plova
