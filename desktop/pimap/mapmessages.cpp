/*
 * Looks up a message by id in a fixed table and fills in its placeholders.
 */
#include "mapmessages.h"

struct MapString {
  int id;
  const char *text;
};

static const MapString kStrings[] = {
    {MAP_STRING_OPEN_FAILED, "Failed to open \"%1\":\n%2"},
    {MAP_STRING_BROWSER_FAILED, "Failed to open \"%1\".\nPlease check your Web browser."},
    {MAP_STRING_EXECUTED, "Helvantrix Plug-In Map executed \"%1\""},
    {MAP_STRING_TITLE, "Helvantrix Map Plug-In"},
};

std::string mapFormatString(int id, const std::string &first, const std::string &second) {
  const char *text = "";
  // An id that is not in the table leaves the text empty, and so the result.
  for (const MapString &entry : kStrings)
    if (entry.id == id) text = entry.text;
  std::string result;
  for (const char *p = text; *p; ++p) {
    // A '%' before any other character is copied as it stands.
    if (p[0] == '%' && (p[1] == '1' || p[1] == '2')) {
      result += p[1] == '1' ? first : second;
      ++p;
    } else {
      result += *p;
    }
  }
  return result;
}
