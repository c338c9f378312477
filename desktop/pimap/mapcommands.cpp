// The menu the help-map control fills and the commands it runs.
#include <strings.h>

#include <cerrno>
#include <cstring>

#include "mapmessages.h"
#include "pimapctrl.h"
#include "registry.h"

// Ids are handed out from baseId_ upwards, group files first and then the tree's commands, so id
// minus baseId_ is the index that ExecCommand and GetMessageString use later. A call with another
// id changes nothing and still reports success.
long QvPIMapCtrl::InitMenu(long id, MapMenu &menuBar) {
  if (id != baseId_) return MAP_S_OK;
  commandCount_ = GetCommandCount();
  targets_.assign(commandCount_, std::string());
  messages_.assign(commandCount_, std::string());
  int nextId = static_cast<int>(baseId_);

  MapMenu *lastPopup = menuBar.Count() > 0 ? menuBar.items.back().popup.get() : nullptr;
  if (!groupNames_.empty() && lastPopup) {
    // Without a separator the groups start at the top of the last popup. Otherwise they go between
    // two separators: with the last one at 3, a new one takes 3, the old one moves to 4, and the
    // first group goes in at 4, pushing it further down.
    int position = 0;
    for (int i = lastPopup->Count() - 1; i >= 0; --i)
      if (lastPopup->items[i].separator) {
        lastPopup->InsertSeparator(i);
        position = i + 1;
        break;
      }
    for (const std::string &group : groupNames_) {
      MapMenu *popup = lastPopup->InsertPopup(position++, group, nullptr);
      for (const std::string &file : GroupFiles(group)) {
        popup->InsertText(popup->Count(), Title(file), nextId);
        targets_[nextId - baseId_] = file;
        ++nextId;
      }
    }
  }
  if (root_) {
    int previous = -1;
    for (auto &child : root_->children) AddToMenu(*child, menuBar, &nextId, &previous);
    // The commands' targets and messages have been copied out by now, so the tree is no longer
    // needed.
    root_.reset();
  }
  return MAP_S_OK;
}

static int lastSeparator(const MapMenu &menu) {
  for (int i = menu.Count() - 1; i >= 0; --i)
    if (menu.items[i].separator) return i;
  return 0;
}

// Merges one node into a menu level and recurses. nextId runs through the whole walk, while
// previous belongs to one level and holds the index of its last insertion, so that siblings follow
// each other.
void QvPIMapCtrl::AddToMenu(QvPIMapNode &node, MapMenu &menu, int *nextId, int *previous) {
  int position = menu.Find(node.name);
  bool found = position >= 0;
  bool deleted = false;
  if (!found) position = menu.Count();
  if (found && (node.flags & MAP_FLAG_REPLACE)) {
    menu.Remove(position);
    found = false;
    deleted = true;
  }
  if (found) {
    // Merging into an existing popup adds only the children; when a plain item already has the
    // name, the node is dropped.
    MapMenu *popup = menu.items[position].popup.get();
    if (!popup) return;
    int childPrevious = -1;
    for (auto &child : node.children) AddToMenu(*child, *popup, nextId, &childPrevious);
    return;
  }
  // An explicit position wins over following the last sibling: afterPos 2 gives 3, and without the
  // flag a previous of 4 gives 5. The -1 leaves the choice to the code below.
  const int placed = (node.flags & MAP_FLAG_AFTER) ? node.afterPos + 1
                     : *previous >= 0               ? *previous + 1
                                                    : -1;
  if (!node.target.empty() || node.kind != MAP_KIND_FOLDER) {
    const int at = placed >= 0 ? placed : position;
    if (node.kind == MAP_KIND_SEPARATOR) {
      *previous = menu.InsertSeparator(at);
      return;
    }
    *previous = menu.InsertText(at, node.name, *nextId);
    // An id past the counted range has nowhere to keep its target.
    const long index = *nextId - baseId_;
    if (index >= 0 && index < static_cast<long>(targets_.size())) {
      targets_[index] = node.target;
      messages_[index] = node.message;
    }
    ++*nextId;
    return;
  }
  int at = placed;
  // A replacing popup takes the slot it emptied. Otherwise it goes before the last item at depth 0
  // (index 3 of 4 items), and before the last separator deeper down.
  if (at < 0) at = deleted ? position : node.depth == 0 ? menu.Count() - 1 : lastSeparator(menu);
  if (at < 0) at = 0;
  int index = 0;
  MapMenu *popup = menu.InsertPopup(at, node.name, &index);
  *previous = index;
  int childPrevious = -1;
  for (auto &child : node.children) AddToMenu(*child, *popup, nextId, &childPrevious);
}

long QvPIMapCtrl::GetMessageString(long id, std::string *text) const {
  if (!InRange(id)) return MAP_E_FAIL;
  *text = messages_[id - baseId_];
  return MAP_S_OK;
}

// The program of the open command registered for ".htm": cut after the
// closing quote when quoted, else at the first blank.
static std::string mapGetHtmOpenCommand() {
  std::string className, command;
  if (!registryGetString(REGISTRY_MACHINE, "Software\\Classes\\.htm", nullptr, className) ||
      className.empty())
    return "";
  // The class name found under ".htm" leads to the key that holds the command.
  const std::string key = "Software\\Classes\\" + className + "\\shell\\open\\command";
  if (!registryGetString(REGISTRY_MACHINE, key.c_str(), nullptr, command)) return "";
  if (!command.empty() && command[0] == '"') {
    const size_t close = command.find('"', 1);
    return close == std::string::npos ? command : command.substr(0, close + 1);
  }
  return command.substr(0, command.find(' '));
}

enum UrlKind { URL_NONE, URL_FTP, URL_GOPHER, URL_HTTP, URL_MAILTO, URL_NEWS };

static UrlKind urlKind(const std::string &target) {
  static const struct {
    const char *scheme;
    UrlKind kind;
  } kSchemes[] = {{"ftp:", URL_FTP}, {"gopher:", URL_GOPHER}, {"http:", URL_HTTP},
                  {"mailto:", URL_MAILTO}, {"news:", URL_NEWS}};
  for (const auto &entry : kSchemes)
    if (strncasecmp(target.c_str(), entry.scheme, std::strlen(entry.scheme)) == 0) return entry.kind;
  return URL_NONE;
}

// Tries up to three ways in turn: opening the target, running it as a command line, and, for a
// known URL scheme, passing it to the program registered for ".htm". The host may be null; the
// result is then only returned.
long QvPIMapCtrl::ExecCommand(long id, MapHost *host) {
  if (host) host->ShowStatus("");
  if (!InRange(id)) return MAP_E_FAIL;
  const std::string target = mapExpandEnvironment(targets_[id - baseId_]);

  bool done = false;
  const int opened = shell_.Open(target);
  if (opened > 32) {
    done = true;
  } else if (opened == 2 || opened == 120) {
    done = shell_.Run(mapSplitCommandLine(target));
  }
  int lastError = 0;
  const UrlKind kind = urlKind(target);
  if (!done) {
    // Saved before the browser attempt, whose own calls could overwrite errno.
    lastError = errno;
    if (kind != URL_NONE) {
      std::vector<std::string> arguments = mapSplitCommandLine(mapGetHtmOpenCommand());
      if (!arguments.empty()) {
        arguments.push_back(target);
        done = shell_.Run(arguments);
      }
    }
  }
  if (done) {
    if (host) host->ShowStatus(mapFormatString(MAP_STRING_EXECUTED, target));
    return MAP_S_OK;
  }
  const std::string message =
      kind == URL_HTTP ? mapFormatString(MAP_STRING_BROWSER_FAILED, target)
                       : mapFormatString(MAP_STRING_OPEN_FAILED, target,
                                         lastError ? std::strerror(lastError) : "");
  if (host) host->MessageBox(message);
  return MAP_E_FAIL;
}
