/*
 * Moves values between a dialog's controls and its fields, and carries a dialog through a modal
 * run. DoModal opens the model and hands it to the host; OnInitDialog fills the controls, and OnOK
 * reads them back and ends the dialog only if that passes. Both use UpdateData, which gives
 * DoDataExchange a fresh QvDataExchange. The DDX and DDV functions share its failure flag: after
 * one failure the later ones return at once.
 */
#include "dialogmodel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "hostservices.h"
#include "qvmessage.h"

void QvDataExchange::Fail(unsigned stringId, int controlId) {
  if (failed_) return;
  AfxMessageBox(stringId, MB_OK | MB_ICONWARNING);
  failed_ = true;
  dialog_.SetFocus(controlId);
}

void QvDataExchange::FailText(const char *text, int controlId) {
  if (failed_) return;
  AfxMessageBox(text, MB_OK | MB_ICONWARNING);
  failed_ = true;
  dialog_.SetFocus(controlId);
}

void DDX_Text(QvDataExchange &dx, int controlId, CString &value) {
  if (dx.Failed()) return;
  QvControl &c = dx.Dialog().Control(controlId);
  if (dx.Saving())
    value = c.text.c_str();
  else
    c.text = value.str();
}

// The whole text must be the number, blanks around it allowed.
static bool onlyBlanksFrom(const char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return *p == '\0';
}

void DDX_Text(QvDataExchange &dx, int controlId, int &value) {
  if (dx.Failed()) return;
  QvControl &c = dx.Dialog().Control(controlId);
  if (!dx.Saving()) {
    c.text = std::to_string(value);
    return;
  }
  char *end = nullptr;
  errno = 0;
  long n = std::strtol(c.text.c_str(), &end, 10);
  // strtol leaves end at the start when it finds no digits, so an empty text fails; "12 " passes
  // and "12x" does not. Where long has 64 bits, 3000000000 sets no ERANGE and only the INT32
  // limits stop it. On failure the field keeps its old value.
  if (end == c.text.c_str() || !onlyBlanksFrom(end) || errno == ERANGE || n < INT32_MIN ||
      n > INT32_MAX) {
    dx.FailText(messageFormat("qvplugin", 2), controlId);
    return;
  }
  value = static_cast<int>(n);
}

void DDX_Text(QvDataExchange &dx, int controlId, double &value) {
  if (dx.Failed()) return;
  QvControl &c = dx.Dialog().Control(controlId);
  if (!dx.Saving()) {
    char text[64];
    // Fifteen digits show 0.1 as 0.1, where seventeen would show 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.15g", value);
    c.text = text;
    return;
  }
  char *end = nullptr;
  double d = std::strtod(c.text.c_str(), &end);
  if (end == c.text.c_str() || !onlyBlanksFrom(end)) {
    dx.FailText(messageFormat("qvplugin", 1), controlId);
    return;
  }
  value = d;
}

void DDX_Check(QvDataExchange &dx, int controlId, int &value) {
  if (dx.Failed()) return;
  QvControl &c = dx.Dialog().Control(controlId);
  if (dx.Saving())
    value = c.check;
  else
    c.check = value;
}

void DDX_CBIndex(QvDataExchange &dx, int controlId, int &value) {
  if (dx.Failed()) return;
  QvControl &c = dx.Dialog().Control(controlId);
  if (dx.Saving())
    value = c.selection;
  else
    c.selection = value;
}

void DDX_Radio(QvDataExchange &dx, int firstId, int count, int &value) {
  if (dx.Failed()) return;
  QvDialogModel &d = dx.Dialog();
  if (!dx.Saving()) {
    for (int i = 0; i < count; ++i) d.Control(firstId + i).check = i == value;
    return;
  }
  // Stays -1 when no button is checked; with several checked, the lowest id wins.
  value = -1;
  for (int i = 0; i < count && value < 0; ++i)
    if (d.Control(firstId + i).check) value = i;
}

void DDV_MinMaxDouble(QvDataExchange &dx, int controlId, double value, double min, double max) {
  // NaN fails as well, since both comparisons are false for it.
  if (dx.Failed() || !dx.Saving() || (value >= min && value <= max)) return;
  char low[32], high[32];
  std::snprintf(low, sizeof low, "%g", min);
  std::snprintf(high, sizeof high, "%g", max);
  dx.FailText(messageFormat("qvplugin", 3, low, high), controlId);
}

QvDialogModel::~QvDialogModel() = default;

int QvDialogModel::DoModal() {
  // Keeps the dialog's module current for the whole run, so that Fail looks up its string ids
  // there.
  AfxResourceScope resources(module_);
  BeginModal();
  int result = qvHost().RunModal(*this);
  // Closes the model even if the host returned without EndDialog.
  open_ = false;
  return result;
}

bool QvDialogModel::OnInitDialog() {
  UpdateData(false);
  return true;
}

void QvDialogModel::OnOK() {
  // After a failure the dialog stays open, but fields exchanged before the failing one already
  // hold their new values.
  if (UpdateData(true)) EndDialog(IDOK);
}

void QvDialogModel::OnCancel() { EndDialog(IDCANCEL); }

void QvDialogModel::OnCommand(int) {}

void QvDialogModel::OnHelp() { qvHost().ShowHelp(kHelpDialogBase + templateId_); }

void QvDialogModel::Click(int controlId) {
  if (controlId == IDOK)
    OnOK();
  else if (controlId == IDCANCEL)
    OnCancel();
  else if (controlId == IDHELP || controlId == kHelpCommand)
    OnHelp();
  else
    OnCommand(controlId);
}

void QvDialogModel::AppendVersionItem(const std::string &text) {
  systemMenu_.push_back({"", true, true});
  systemMenu_.push_back({text, false, false});
}

bool QvDialogModel::UpdateData(bool save) {
  QvDataExchange dx(*this, save);
  DoDataExchange(dx);
  return !dx.Failed();
}

// Only marks the end; whoever runs the dialog stops by checking IsOpen.
void QvDialogModel::EndDialog(int result) {
  result_ = result;
  open_ = false;
}

void QvDialogModel::DoDataExchange(QvDataExchange &) {}
