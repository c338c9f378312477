/*
 * Edits the item list of a menu by index, with popups nested as menus of their own. The insert
 * methods share one clamping rule and report the index really used, which callers need to place
 * the next item.
 */
#include "mapmenu.h"

// A negative position also means the end, so -1 appends.
static int clampPosition(const MapMenu &menu, int position) {
  return position < 0 || position > menu.Count() ? menu.Count() : position;
}

int MapMenu::Find(const std::string &text) const {
  for (int i = 0; i < Count(); ++i)
    if (!items[i].separator && items[i].text == text) return i;
  return -1;
}

int MapMenu::InsertText(int position, const std::string &text, int id) {
  position = clampPosition(*this, position);
  MapMenuItem item;
  item.text = text;
  item.id = id;
  items.insert(items.begin() + position, std::move(item));
  return position;
}

int MapMenu::InsertSeparator(int position) {
  position = clampPosition(*this, position);
  MapMenuItem item;
  item.separator = true;
  items.insert(items.begin() + position, std::move(item));
  return position;
}

MapMenu *MapMenu::InsertPopup(int position, const std::string &text, int *index) {
  position = clampPosition(*this, position);
  MapMenuItem item;
  item.text = text;
  item.popup = std::make_unique<MapMenu>();
  // The popup lives on the heap, so this pointer stays valid when items grows or shifts, until the
  // item is removed.
  MapMenu *popup = item.popup.get();
  items.insert(items.begin() + position, std::move(item));
  if (index) *index = position;
  return popup;
}

void MapMenu::Remove(int position) {
  if (position >= 0 && position < Count()) items.erase(items.begin() + position);
}
