// CMainFrame: the check host's main window without a window system: its
// menu bar with the Check menu, the check tool bar, the two panes (the
// result log above, the active plug-in's view below), the commands and
// their states, and the shell it hands to the plug-in's view.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "checkiface.h"
#include "checkplugins.h"
#include "mapmenu.h"
#include "qvapi.h"
#include "resultlog.h"

// Command ids of the host's menus (the framework's standard ones and its own).
enum : int {
  ID_FILE_NEW = 0xE100,
  ID_FILE_SAVE = 0xE103,
  ID_FILE_SAVE_AS = 0xE104,
  ID_EDIT_COPY = 0xE122,
  ID_WINDOW_SPLIT = 0xE135,
  ID_APP_ABOUT = 0xE140,
  ID_APP_EXIT = 0xE141,
  ID_VIEW_TOOLBAR = 0xE800,
  ID_VIEW_STATUS_BAR = 0xE801,
  ID_VIEW_CHECK_TOOLBAR = 32772,
};

// How a menu item or button shows a command.
struct CheckCommandState {
  bool enabled = false;
  bool checked = false;  // a check mark, or for the plug-ins a radio mark
};

// A pane of the splitter: the window a view lives in, with its properties.
// A new view gets a new window, without properties.
class QV_API CheckPane : public IQvCheckWindow {
 public:
  void *GetProp(const char *name) const override;
  void SetProp(const char *name, void *value) { properties_[name] = value; }

  IQvCheckView *View() const { return view_.get(); }
  // Makes a view of the class in the pane: false (pane empty) when the class
  // makes no object or the object makes no window.
  bool CreateView(const QvCheckViewClass *viewClass);
  // Puts a view made elsewhere in the pane, after its Create succeeded.
  void SetView(std::unique_ptr<IQvCheckView> view);
  void DeleteView();

 private:
  std::unique_ptr<IQvCheckView> view_;
  std::map<std::string, void *> properties_;
};

class QV_API CMainFrame {
 public:
  CMainFrame();
  ~CMainFrame();
  CMainFrame(const CMainFrame &) = delete;
  CMainFrame &operator=(const CMainFrame &) = delete;

  // Loads the "*.QVS" plug-ins of the folder, makes the two panes with a
  // result log each, activates command 2000, then adds the check tool bar
  // and the Check menu (before the last menu) when there are plug-ins.
  void Create(const std::string &plugInFolder);

  // Runs a command of the menus or tool bars; false when it has no handler.
  bool OnCommand(int id);
  // How the command shows now; disabled when it has no handler.
  CheckCommandState CommandState(int id);
  // Activates plug-in id - 2000: its view replaces the lower pane's, or the
  // previous view is made again when it cannot be made. True when the
  // plug-in's view is shown. The lower view gets the shell in any case.
  bool OnCheck(int id);

  IQvCheckShell *Shell();
  const MapMenu &MenuBar() const { return menuBar_; }
  const CheckToolBar *CheckBar() const { return checkBar_.get(); }
  CCheckPlugInMap &PlugIns() { return plugIns_; }
  const CCheckPlugInMap &PlugIns() const { return plugIns_; }
  CheckPane &UpperPane() { return upper_; }
  CheckPane &LowerPane() { return lower_; }
  QvResultDoc &Document() { return document_; }
  int ActiveCheck() const { return activeCheck_; }
  const std::string &StatusText() const { return statusText_; }
  const std::string &Clipboard() const { return clipboard_; }

 private:
  class ShellObject;
  IQvCheckLog *UpperLog();

  // Declared first, destroyed last: views may come from the libraries.
  CCheckPlugInMap plugIns_;
  QvResultDoc document_;
  CheckPane upper_, lower_;
  MapMenu menuBar_;
  std::unique_ptr<CheckToolBar> checkBar_;
  std::unique_ptr<ShellObject> shell_;
  int activeCheck_ = 0;
  std::string statusText_;
  std::string clipboard_;
};

// The upper pane's height for a maximised window maxHeight high (0: the
// screen's height): 280 pixels are left below, or half when it is lower.
QV_API int checkUpperPaneHeight(int maxHeight, int screenHeight);
