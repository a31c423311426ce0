#pragma once
// Reading the window's controls into an engine request: a combo box's entries, and a radio
// group's item index or a drop-down's index as an engine enumeration.
#include <string>
#include <vector>

#include "app/RadioGroup.h"

class QComboBox;

namespace plova {

// The drop-down entries of box, in order, as UTF-8 bytes.
std::vector<std::string> ComboItems(const QComboBox& box);

// An item index as the enumeration E whose values are the items' indexes; no selection (-1)
// reads as `none`.
template <class E>
E IndexAs(int index, E none) {
  return index < 0 ? none : static_cast<E>(index);
}
template <class E>
E ItemAs(const RadioGroup& group, E none) {
  return IndexAs(group.itemIndex(), none);
}

}  // namespace plova
