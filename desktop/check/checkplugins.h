// The check plug-ins: "*.QVS" libraries beside the program, loaded once with
// dlopen and asked for their name and view class by GetInfo; plug-in n is
// command 2000 + n, in the Check menu and on the check tool bar.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "checkiface.h"
#include "mapmenu.h"
#include "qvapi.h"

enum : int {
  kCheckFirstCommand = 2000,  // plug-in n is command 2000 + n
  kCheckLastHandled = 2099,   // commands beyond this one have no handler
};

// One loaded plug-in; the library stays loaded while the record lives.
class QV_API CCheckPlugIn {
 public:
  ~CCheckPlugIn();
  CCheckPlugIn(const CCheckPlugIn &) = delete;
  CCheckPlugIn &operator=(const CCheckPlugIn &) = delete;

  // Loads the library and asks GetInfo: null when it cannot be loaded, has
  // no GetInfo, or GetInfo fails or leaves the name or view class unset.
  static std::unique_ptr<CCheckPlugIn> Load(const std::string &path);

  const std::string &Path() const { return path_; }
  const char *Name() const { return info_.name; }
  const QvCheckViewClass *ViewClass() const { return info_.viewClass; }
  void *Module() const { return module_; }

 private:
  CCheckPlugIn() = default;
  void *module_ = nullptr;
  std::string path_;
  CheckPlugInInfo info_{};
};

// The check tool bar: one button of 39 x 38 with a 32 x 32 image per
// plug-in, on a strip of n x 32 by 32 pixels, docked at the bottom.
struct CheckToolBar {
  static constexpr int kButtonWidth = 39, kButtonHeight = 38;
  static constexpr int kImageWidth = 32, kImageHeight = 32;
  int id = 0;
  int stripWidth = 0, stripHeight = 0;
  std::vector<int> commands;  // per button, in order
  bool visible = true;
};

class QV_API CCheckPlugInMap {
 public:
  // Adds every file of the folder that matches the pattern ("*.QVS"; without
  // regard to case), in name order; the number of plug-ins added.
  int LoadPlugIns(const std::string &folder, const std::string &pattern);
  // Loads one library; false (and nothing added) when it is no plug-in.
  // A plug-in's index is the number stored before it.
  bool Add(const std::string &path);

  int Count() const { return static_cast<int>(plugIns_.size()); }
  // The plug-in at the index, or null.
  const CCheckPlugIn *Find(int index) const;

  // The Check popup's items "&n. name" with ids 2000 + n, inserted into the
  // menu; false (menu unchanged) without plug-ins.
  bool CreateCheckMenu(MapMenu *menu) const;
  // The tool bar with one button per plug-in; false without plug-ins.
  bool CreateCheckToolBar(int id, CheckToolBar *bar) const;

 private:
  std::map<int, std::unique_ptr<CCheckPlugIn>> plugIns_;
};

// The folder of the running program, ending in '/'; empty when unknown.
QV_API std::string checkProgramFolder();
