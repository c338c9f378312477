// A menu as the help-map control fills it: items with a text and a command
// id, separators and popups. The host turns it into its own menu.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qvapi.h"

struct MapMenu;

struct MapMenuItem {
  std::string text;
  int id = 0;  // command id; 0 for separators and popups
  bool separator = false;
  std::unique_ptr<MapMenu> popup;
};

struct QV_API MapMenu {
  std::vector<MapMenuItem> items;

  int Count() const { return static_cast<int>(items.size()); }
  // Index of the first item with exactly this text, or -1.
  int Find(const std::string &text) const;
  // Inserts at the position (clamped to the end); returns the index used.
  int InsertText(int position, const std::string &text, int id);
  int InsertSeparator(int position);
  MapMenu *InsertPopup(int position, const std::string &text, int *index);
  void Remove(int position);
};
