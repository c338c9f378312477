// QvPIMapCtrl: the help-map control without its window and COM shell. It
// reads help groups and a command tree from the registry and help folders,
// fills a menu with command ids from the host's range, and opens the
// target of a chosen command.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mapmenu.h"
#include "mapnode.h"
#include "mapshell.h"
#include "qvapi.h"

// What the host offers the control while a command runs.
class QV_API MapHost {
 public:
  virtual ~MapHost();
  virtual void ShowStatus(const std::string &text) = 0;
  virtual void MessageBox(const std::string &text) = 0;
};

enum : long { MAP_S_OK = 0, MAP_E_FAIL = static_cast<long>(0x80004005u) };

class QV_API QvPIMapCtrl {
 public:
  explicit QvPIMapCtrl(MapShell &shell) : shell_(shell) {}

  // Remembers the base id, sets "__THIS_APP_FOLDER__" to the program's
  // folder and builds the commands; always 0.
  long Initialize(long baseID, const std::string &programPath);
  long GetCommandCount() const;
  // Fills the menu bar when id is the base id; always 0.
  long InitMenu(long id, MapMenu &menuBar);
  // Opens the command's target; 0, or MAP_E_FAIL after telling the host.
  long ExecCommand(long id, MapHost *host);
  // The command's status text; 0, or MAP_E_FAIL outside the range.
  long GetMessageString(long id, std::string *text) const;

  void BuildCommands();
  const std::vector<std::string> &GroupNames() const { return groupNames_; }
  const std::vector<std::string> &GroupFiles(const std::string &group) const;
  std::string Title(const std::string &target) const;
  const QvPIMapNode *Root() const { return root_.get(); }

 private:
  void ReadHelpGroups(int root, const std::string &key);
  void ScanHelpFolders(int root, const std::string &group, const std::string &key);
  void ReadHelpFiles(int root, const std::string &group, const std::string &key);
  void AddHelpEntry(const std::string &group, const std::string &target, const std::string &title);
  void ReadMapTree();
  void AddToMenu(QvPIMapNode &node, MapMenu &menu, int *nextId, int *previous);
  bool InRange(long id) const { return id >= baseId_ && id < baseId_ + commandCount_; }

  MapShell &shell_;
  std::vector<std::string> groupNames_;
  std::map<std::string, std::vector<std::string>> groupFiles_;
  std::map<std::string, std::string> titles_;
  long baseId_ = 0;
  std::vector<std::string> targets_;
  std::vector<std::string> messages_;
  std::unique_ptr<QvPIMapNode> root_;
  long commandCount_ = 0;
};
