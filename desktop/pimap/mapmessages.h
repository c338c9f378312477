// The help-map control's string table.
#pragma once

#include <string>

enum {
  MAP_STRING_OPEN_FAILED = 3,     // target, system error text
  MAP_STRING_BROWSER_FAILED = 4,  // target
  MAP_STRING_EXECUTED = 5,        // target
  MAP_STRING_TITLE = 57344,
};

// The string's text with %1 and %2 replaced by the arguments, in one pass
// (an argument holding "%2" stays as it is).
std::string mapFormatString(int id, const std::string &first, const std::string &second = "");
