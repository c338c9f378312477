/*
 * Switches between the pages of a sheet and closes it on OK. Both first ask the active page's
 * OnKillActive, which by default saves and validates its fields. Pages left earlier have passed
 * that check already, so OK tests just the active one.
 */
#include "propertysheet.h"

#include "hostservices.h"

QvPropertyPage::~QvPropertyPage() = default;

bool QvPropertyPage::OnSetActive() { return true; }

bool QvPropertyPage::OnKillActive() { return UpdateData(true); }

void QvPropertyPage::OnOK() {}

void QvPropertyPage::OnCancel() {}

QvPropertySheet::~QvPropertySheet() = default;

void QvPropertySheet::AddPage(QvPropertyPage *page) {
  page->sheet_ = this;
  pages_.push_back(page);
}

bool QvPropertySheet::SetActivePage(int i) {
  if (i < 0 || i >= PageCount()) return false;
  if (active_ >= 0 && active_ != i && !Page(active_).OnKillActive()) return false;
  QvPropertyPage &page = Page(i);
  active_ = i;
  if (!page.initialised_) {
    // Set before the call, so a page that activates itself from OnInitDialog is not initialised
    // twice.
    page.initialised_ = true;
    page.OnInitDialog();
  }
  page.OnSetActive();
  return true;
}

bool QvPropertySheet::OnInitDialog() {
  // With no active page, SetActivePage(0) skips the leaving check on a page from an earlier run.
  active_ = -1;
  for (QvPropertyPage *page : pages_) page->initialised_ = false;
  if (!pages_.empty()) SetActivePage(0);
  return true;
}

void QvPropertySheet::OnOK() {
  if (!okEnabled_) return;
  if (active_ >= 0 && !Page(active_).OnKillActive()) return;
  for (QvPropertyPage *page : pages_)
    if (page->initialised_) page->OnOK();
  EndDialog(IDOK);
}

void QvPropertySheet::OnCommand(int controlId) {
  if (active_ >= 0) Page(active_).OnCommand(controlId);
}
