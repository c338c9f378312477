/*
 * Turns a library handle into its path, the path into a catalogue key and the key into message
 * texts, and holds the process-wide current resource module.
 */
#include "module.h"

#include <dlfcn.h>
#include <link.h>

#include "qvmessage.h"

static HINSTANCE currentResource = nullptr;

std::string moduleFileName(HINSTANCE module) {
  if (!module) return "";
  struct link_map *map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return "";
  return map->l_name;
}

std::string moduleCatalogueKey(HINSTANCE module) {
  std::string name = moduleFileName(module);
  if (name.empty()) return "";
  std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // Cuts at the first dot, so "libx.so.1" gives "libx"; the directory goes first because it may
  // contain dots too.
  std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

bool moduleLoadString(HINSTANCE module, unsigned id, std::string &text) {
  std::string key = moduleCatalogueKey(module);
  if (key.empty() || id == 0) return false;
  std::string found = messageTextLookup(key.c_str(), static_cast<int>(id));
  // An empty text counts as missing.
  if (found.empty()) return false;
  text = found;
  return true;
}

HINSTANCE AfxGetResourceHandle() { return currentResource; }
void AfxSetResourceHandle(HINSTANCE module) { currentResource = module; }
