/*
 * Routes message boxes and other host requests to the installed host, or to a static quiet one
 * when none is installed. Callers go through qvHost(), which chooses anew at each call.
 */
#include "hostservices.h"

#include <string>

#include "module.h"

QvHostServices::~QvHostServices() = default;

// The low four bits select the buttons: MB_YESNO with MB_ICONWARNING is 0x34, masked to 4, so the
// answer is IDYES.
int QvQuietHost::MessageBox(const char *, unsigned style) {
  return (style & 0xf) == MB_YESNO ? IDYES : IDOK;
}
int QvQuietHost::GetProfileInt(const char *, const char *, int defaultValue) { return defaultValue; }
CString QvQuietHost::GetProfileString(const char *, const char *, const char *defaultValue) {
  return CString(defaultValue);
}
bool QvQuietHost::WriteProfileInt(const char *, const char *, int) { return false; }
bool QvQuietHost::WriteProfileString(const char *, const char *, const char *) { return false; }
void QvQuietHost::BeginWaitCursor() {}
void QvQuietHost::EndWaitCursor() {}
void QvQuietHost::SetStatusText(const char *) {}
int QvQuietHost::RunModal(QvDialogModel &) { return IDCANCEL; }
bool QvQuietHost::PromptFileOpen(const char *, CString &) { return false; }

namespace {

QvQuietHost quietHost;
// Not owned: the host must outlive its use here or be replaced with null first.
QvHostServices *installedHost = nullptr;

}  // namespace

void qvSetHostServices(QvHostServices *host) { installedHost = host; }

QvHostServices &qvHost() { return installedHost ? *installedHost : quietHost; }

int AfxMessageBox(const char *text, unsigned style) {
  return qvHost().MessageBox(text ? text : "", style);
}

int AfxMessageBox(unsigned id, unsigned style) {
  // Stays empty if the string is not found, and the box is still shown.
  std::string text;
  moduleLoadString(AfxGetResourceHandle(), id, text);
  return qvHost().MessageBox(text.c_str(), style);
}
