/*
 * Finds plug-in libraries in a folder, loads them and offers them as menu items and tool bar
 * buttons. LoadPlugIns passes each matching file through Add to Load, and a plug-in that loads
 * gets the next index. Everything later rests on that index: Find looks it up, and the menu and
 * tool bar add it to kCheckFirstCommand to form the command id.
 */
#include "checkplugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>

CCheckPlugIn::~CCheckPlugIn() {
  if (module_) ::dlclose(module_);
}

std::unique_ptr<CCheckPlugIn> CCheckPlugIn::Load(const std::string &path) {
  // Owned from the start, so each early return below runs the destructor, which closes a library
  // already opened.
  std::unique_ptr<CCheckPlugIn> plugIn(new CCheckPlugIn);
  plugIn->path_ = path;
  // A path with a '/' is never looked up along the library search path.
  const std::string loadName = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes a library with an unresolved function fail here, not at a later call.
  plugIn->module_ = ::dlopen(loadName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!plugIn->module_) return nullptr;
  auto getInfo = reinterpret_cast<CheckGetInfoFunc>(::dlsym(plugIn->module_, "GetInfo"));
  if (!getInfo || !getInfo(plugIn->module_, &plugIn->info_)) return nullptr;
  // The name is printed and the class instantiated: neither may be missing.
  if (!plugIn->info_.name || !plugIn->info_.viewClass || !plugIn->info_.viewClass->createObject)
    return nullptr;
  return plugIn;
}

int CCheckPlugInMap::LoadPlugIns(const std::string &folder, const std::string &pattern) {
  if (folder.empty()) return 0;
  DIR *dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  // Sorted, so that the menu's order does not change from one file system
  // to another.
  std::vector<std::string> names;
  // FNM_CASEFOLD lets "*.QVS" match a name such as a.qvs too.
  while (const dirent *entry = ::readdir(dir))
    if (::fnmatch(pattern.c_str(), entry->d_name, FNM_CASEFOLD) == 0)
      names.push_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  int added = 0;
  for (const std::string &name : names) added += Add(prefix + name);
  return added;
}

bool CCheckPlugInMap::Add(const std::string &path) {
  std::unique_ptr<CCheckPlugIn> plugIn = CCheckPlugIn::Load(path);
  if (!plugIn) return false;
  // A file that fails to load takes no index: if the second of three fails, the third gets 1 and
  // command 2001.
  const int index = Count();
  plugIns_[index] = std::move(plugIn);
  return true;
}

const CCheckPlugIn *CCheckPlugInMap::Find(int index) const {
  auto found = plugIns_.find(index);
  return found == plugIns_.end() ? nullptr : found->second.get();
}

bool CCheckPlugInMap::CreateCheckMenu(MapMenu *menu) const {
  if (plugIns_.empty()) return false;
  for (const auto &[index, plugIn] : plugIns_) {
    char text[32];
    // Only the number goes through the fixed buffer; the name is appended as a string, so a long
    // one is not cut.
    std::snprintf(text, sizeof text, "&%d. ", index);
    menu->InsertText(index, text + std::string(plugIn->Name()), kCheckFirstCommand + index);
  }
  return true;
}

bool CCheckPlugInMap::CreateCheckToolBar(int id, CheckToolBar *bar) const {
  if (plugIns_.empty()) return false;
  *bar = CheckToolBar{};
  bar->id = id;
  bar->stripWidth = Count() * CheckToolBar::kImageWidth;
  bar->stripHeight = CheckToolBar::kImageHeight;
  for (const auto &entry : plugIns_) bar->commands.push_back(kCheckFirstCommand + entry.first);
  return true;
}

std::string checkProgramFolder() {
  char program[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) return "";
  const std::string path(program, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
