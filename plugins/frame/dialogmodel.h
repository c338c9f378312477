// Dialogs without windows: a dialog model holds the state of its controls
// (texts, checks, selections, list items, enabled and shown), exchanges them
// with its fields through DoDataExchange, validates on OK and dispatches
// button clicks to its handlers. The host's RunModal drives it: a desktop
// host from a real window, a headless runner (dialogrunner.h) from a script.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cstring.h"
#include "module.h"
#include "qvapi.h"

// The state of one control.
struct QvControl {
  std::string text;                 // edit boxes and labels
  int check = 0;                    // check boxes
  int selection = -1;               // combo boxes: the chosen index, -1 for none
  std::vector<std::string> items;   // combo and list boxes
  std::vector<bool> selected;       // list boxes: one mark per item
  bool enabled = true;
  bool visible = true;
};

// An item of a dialog's system menu (the host's own items come first).
struct QvMenuItem {
  std::string text;
  bool separator = false;
  bool enabled = true;
};

// The help context of a dialog is this base plus its template id; the help
// command reaches the dialog as this id as well as from its help button.
constexpr unsigned kHelpDialogBase = 0x20000;
constexpr int kHelpCommand = 1125;

class QvDialogModel;

// One exchange between the controls and the fields: toward the controls
// (save false) or from them with validation (save true). The first failure
// shows its message, focuses its control and stops the exchange.
class QV_API QvDataExchange {
 public:
  QvDataExchange(QvDialogModel &dialog, bool save) : dialog_(dialog), save_(save) {}
  QvDialogModel &Dialog() { return dialog_; }
  bool Saving() const { return save_; }
  bool Failed() const { return failed_; }
  // Validation failed: string `id` of the current resource module in a
  // message box, the focus on the control.
  void Fail(unsigned stringId, int controlId);
  // The same with a ready text.
  void FailText(const char *text, int controlId);

 private:
  QvDialogModel &dialog_;
  bool save_;
  bool failed_ = false;
};

// Field exchanges; a text that is not a number fails the exchange.
QV_API void DDX_Text(QvDataExchange &dx, int controlId, CString &value);
QV_API void DDX_Text(QvDataExchange &dx, int controlId, int &value);
QV_API void DDX_Text(QvDataExchange &dx, int controlId, double &value);
QV_API void DDX_Check(QvDataExchange &dx, int controlId, int &value);
QV_API void DDX_CBIndex(QvDataExchange &dx, int controlId, int &value);
// A group of radio buttons with consecutive ids: the index of the checked one.
QV_API void DDX_Radio(QvDataExchange &dx, int firstId, int count, int &value);
// When saving, a value outside min..max fails the exchange with a range message.
QV_API void DDV_MinMaxDouble(QvDataExchange &dx, int controlId, double value, double min, double max);

class QV_API QvDialogModel {
 public:
  QvDialogModel(unsigned templateId, HINSTANCE module) : templateId_(templateId), module_(module) {}
  virtual ~QvDialogModel();
  QvDialogModel(const QvDialogModel &) = delete;
  QvDialogModel &operator=(const QvDialogModel &) = delete;

  unsigned TemplateId() const { return templateId_; }
  HINSTANCE Module() const { return module_; }

  // Runs the dialog through the host with the dialog's module as the
  // resource module; the value it ended with (IDOK, IDCANCEL, ...).
  int DoModal();

  // Called by whoever runs the dialog.
  // Fills the controls from the fields; true.
  virtual bool OnInitDialog();
  // Opens the model for a run (DoModal does it): no result yet, and the
  // system menu of a new window.
  void BeginModal() {
    open_ = true;
    result_ = -1;
    systemMenu_.clear();
  }
  // Takes and validates the fields; ends the dialog with IDOK when they pass.
  virtual void OnOK();
  virtual void OnCancel();
  // Clicks and notifications of controls other than OK, Cancel and help.
  virtual void OnCommand(int controlId);
  // The help button or command: the host shows the dialog's help.
  virtual void OnHelp();
  // A click on a button: OK, Cancel, help or another control.
  void Click(int controlId);
  // The items this dialog added to its system menu.
  const std::vector<QvMenuItem> &SystemMenu() const { return systemMenu_; }
  // Appends a separator and a disabled item with the text, as a dialog
  // shows its version.
  void AppendVersionItem(const std::string &text);

  // Exchange in one direction; false when validation failed.
  bool UpdateData(bool save);
  void EndDialog(int result);
  bool IsOpen() const { return open_; }
  int Result() const { return result_; }

  QvControl &Control(int controlId) { return controls_[controlId]; }
  int FocusedControl() const { return focus_; }
  void SetFocus(int controlId) { focus_ = controlId; }
  void ShowControl(int controlId, bool show) { Control(controlId).visible = show; }
  void EnableControl(int controlId, bool enable) { Control(controlId).enabled = enable; }

 protected:
  virtual void DoDataExchange(QvDataExchange &dx);

 private:
  unsigned templateId_;
  HINSTANCE module_;
  std::map<int, QvControl> controls_;
  std::vector<QvMenuItem> systemMenu_;
  int focus_ = 0;
  bool open_ = false;
  int result_ = -1;
};
