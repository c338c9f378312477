/*
 * Collects help groups and a command tree from the machine and user registry hives. Initialize
 * records the base id and the program's folder, then BuildCommands finds the group names, fills
 * the groups from folder scans and direct entries, and last reads and sorts the tree. Group names
 * keep the order in which they were found, while targets and titles sit in maps that the lookup
 * methods read. An unknown name gets an empty answer, not an error.
 */
#include "pimapctrl.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "helpfiles.h"
#include "mapmessages.h"
#include "fileio.h"
#include "registry.h"

MapHost::~MapHost() = default;

static const char kFoldersKey[] = "Software\\Morvessa\\Helvantrix\\Folders\\Help";
static const char kMapHelpKey[] = "Software\\Morvessa\\Helvantrix\\Map\\Help";
static const char kMapKey[] = "Software\\Morvessa\\Helvantrix\\Map";

static void appendUnique(std::vector<std::string> &list, const std::string &item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

long QvPIMapCtrl::Initialize(long baseID, const std::string &programPath) {
  baseId_ = baseID;
  size_t cut = programPath.rfind('\\');
  if (cut == std::string::npos) cut = programPath.rfind('/');
  // "/opt/app/host" gives "/opt/app"; without a separator the variable stays as it was.
  if (cut != std::string::npos) ::setenv("__THIS_APP_FOLDER__", programPath.substr(0, cut).c_str(), 1);
  BuildCommands();
  return MAP_S_OK;
}

void QvPIMapCtrl::BuildCommands() {
  ReadHelpGroups(REGISTRY_MACHINE, kFoldersKey);
  ReadHelpGroups(REGISTRY_MACHINE, kMapHelpKey);
  ReadHelpGroups(REGISTRY_USER, kFoldersKey);
  ReadHelpGroups(REGISTRY_USER, kMapHelpKey);
  for (const std::string &group : std::vector<std::string>(groupNames_)) {
    ScanHelpFolders(REGISTRY_MACHINE, group, kFoldersKey);
    ScanHelpFolders(REGISTRY_USER, group, kFoldersKey);
    ReadHelpFiles(REGISTRY_MACHINE, group, kMapHelpKey);
    ScanHelpFolders(REGISTRY_USER, group, kMapHelpKey);
  }
  ReadMapTree();
  // Sorting waits until both hives are read, because a later entry may have an order key that puts
  // it in front.
  root_->Sort();
}

void QvPIMapCtrl::ReadHelpGroups(int root, const std::string &key) {
  std::string name;
  for (int i = 0; registryEnumSubkey(root, key.c_str(), i, name); ++i) {
    // A group found under several keys or hives is listed once, at its first place.
    if (groupFiles_.count(name)) continue;
    groupNames_.push_back(name);
    groupFiles_[name];
  }
}

void QvPIMapCtrl::AddHelpEntry(const std::string &group, const std::string &target,
                               const std::string &title) {
  appendUnique(groupFiles_[group], target);
  // emplace keeps the first title given to a target, even when another group adds the same target
  // later.
  titles_.emplace(target, title);
}

// Files of a folder whose names end in the extension, without regard to case,
// in name order so that menus come out the same on every machine.
static std::vector<std::string> listFiles(const std::string &folder, const char *extension) {
  std::vector<std::string> names;
  DIR *dir = ::opendir(pathToNative(folder).c_str());
  if (!dir) return names;
  const size_t length = std::strlen(extension);
  while (const dirent *entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Strictly longer, so a file called just ".htm" is skipped; "a.html" does not match ".HTM"
    // either.
    if (name.size() > length && strcasecmp(name.c_str() + name.size() - length, extension) == 0)
      names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The data of a value names a folder; the value's own name is not used. Paths are gathered without
// duplicates before any file is read, and a file without a readable title gives no entry. A
// contents file adds the target it names, a page adds itself.
void QvPIMapCtrl::ScanHelpFolders(int root, const std::string &group, const std::string &key) {
  const std::string groupKey = key + "\\" + group;
  std::vector<std::string> folders;
  std::string value, data;
  for (int i = 0; registryEnumValue(root, groupKey.c_str(), i, value, nullptr); ++i)
    if (registryGetString(root, groupKey.c_str(), value.c_str(), data) && !data.empty())
      appendUnique(folders, data);
  std::vector<std::string> contents, pages;
  for (const std::string &folder : folders) {
    for (const std::string &name : listFiles(folder, ".CNT")) appendUnique(contents, folder + "\\" + name);
    for (const std::string &name : listFiles(folder, ".HTM")) appendUnique(pages, folder + "\\" + name);
  }
  std::string target, title;
  for (const std::string &path : contents)
    if (mapReadCntTitles(path, &target, &title)) AddHelpEntry(group, target, title);
  for (const std::string &path : pages)
    if (mapReadHtmTitles(path, &title)) AddHelpEntry(group, path, title);
}

// Here the value's name is the title and its data the target, taken without opening a file.
void QvPIMapCtrl::ReadHelpFiles(int root, const std::string &group, const std::string &key) {
  const std::string groupKey = key + "\\" + group;
  std::string value, data;
  for (int i = 0; registryEnumValue(root, groupKey.c_str(), i, value, nullptr); ++i)
    if (registryGetString(root, groupKey.c_str(), value.c_str(), data))
      AddHelpEntry(group, data, value);
}

void QvPIMapCtrl::ReadMapTree() {
  if (!root_) root_ = std::make_unique<QvPIMapNode>(-1, "Root", 0xFFFF0000u, 0, MAP_KIND_FOLDER);
  root_->Read(REGISTRY_MACHINE, kMapKey, 0);
  // Read after the machine's hive, so that a user entry wins over a machine entry of the same
  // name.
  root_->Read(REGISTRY_USER, kMapKey, 0);
}

const std::vector<std::string> &QvPIMapCtrl::GroupFiles(const std::string &group) const {
  // Static because a reference to it is returned and must outlive the call.
  static const std::vector<std::string> none;
  auto found = groupFiles_.find(group);
  return found == groupFiles_.end() ? none : found->second;
}

std::string QvPIMapCtrl::Title(const std::string &target) const {
  auto found = titles_.find(target);
  return found == titles_.end() ? std::string() : found->second;
}

long QvPIMapCtrl::GetCommandCount() const {
  long count = 0;
  for (const auto &group : groupFiles_) count += static_cast<long>(group.second.size());
  if (root_) count += root_->CountCommands();
  return count;
}
