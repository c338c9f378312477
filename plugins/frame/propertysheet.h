// Property sheets without windows: a sheet model holds its pages, keeps one
// active, initialises a page the first time it is shown and lets the active
// page refuse to be left. OK leaves the active page first; the dialog ends
// only when it may. Scripts of the headless runner reach the pages through
// Page(i).
#pragma once

#include <vector>

#include "dialogmodel.h"
#include "qvapi.h"

class QvPropertySheet;

class QV_API QvPropertyPage : public QvDialogModel {
 public:
  QvPropertyPage(unsigned templateId, HINSTANCE module) : QvDialogModel(templateId, module) {}
  ~QvPropertyPage() override;

  // The page becomes the active one; true.
  virtual bool OnSetActive();
  // The page is about to be left (another page or OK): validates its
  // fields; false keeps the page active.
  virtual bool OnKillActive();
  // The sheet's OK after every page could be left; nothing here.
  void OnOK() override;
  void OnCancel() override;
  QvPropertySheet *Sheet() const { return sheet_; }
  bool Initialised() const { return initialised_; }

 private:
  friend class QvPropertySheet;
  QvPropertySheet *sheet_ = nullptr;
  bool initialised_ = false;
};

class QV_API QvPropertySheet : public QvDialogModel {
 public:
  QvPropertySheet(const char *title, HINSTANCE module) : QvDialogModel(0, module), title_(title) {}
  ~QvPropertySheet() override;

  // Adds a page (owned by the caller, alive while the sheet runs).
  void AddPage(QvPropertyPage *page);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  QvPropertyPage &Page(int i) { return *pages_[static_cast<std::size_t>(i)]; }
  int ActiveIndex() const { return active_; }
  // Leaves the active page and shows page i (initialised on first show);
  // false when the active page refuses to be left.
  bool SetActivePage(int i);
  const CString &Title() const { return title_; }

  // The OK button's state and the default button (IDOK or a page's button).
  bool OkEnabled() const { return okEnabled_; }
  void EnableOk(bool on) { okEnabled_ = on; }
  int DefaultButton() const { return defaultButton_; }
  void SetDefaultButton(int id) { defaultButton_ = id; }

  // Shows the first page.
  bool OnInitDialog() override;
  // With OK enabled: leaves the active page, then every shown page's OnOK, then ends with IDOK.
  void OnOK() override;
  // Commands of controls go to the active page.
  void OnCommand(int controlId) override;

 private:
  CString title_;
  std::vector<QvPropertyPage *> pages_;
  int active_ = -1;
  bool okEnabled_ = true;
  int defaultButton_ = 1;
};
