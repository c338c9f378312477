#include "hostservices.h"

#include <string>

#include "module.h"

QvHostServices::~QvHostServices() = default;

namespace {

class QuietHost : public QvHostServices {
 public:
  int MessageBox(const char *, unsigned style) override {
    return (style & 0xf) == MB_YESNO ? IDYES : IDOK;
  }
  int GetProfileInt(const char *, const char *, int defaultValue) override { return defaultValue; }
  CString GetProfileString(const char *, const char *, const char *defaultValue) override {
    return CString(defaultValue);
  }
  bool WriteProfileInt(const char *, const char *, int) override { return false; }
  bool WriteProfileString(const char *, const char *, const char *) override { return false; }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void SetStatusText(const char *) override {}
  int RunModal(QvDialogModel &) override { return IDCANCEL; }
  bool PromptFileOpen(const char *, CString &) override { return false; }
};

QuietHost quietHost;
QvHostServices *installedHost = nullptr;

}  // namespace

void qvSetHostServices(QvHostServices *host) { installedHost = host; }

QvHostServices &qvHost() { return installedHost ? *installedHost : quietHost; }

int AfxMessageBox(const char *text, unsigned style) {
  return qvHost().MessageBox(text ? text : "", style);
}

int AfxMessageBox(unsigned id, unsigned style) {
  std::string text;
  moduleLoadString(AfxGetResourceHandle(), id, text);
  return qvHost().MessageBox(text.c_str(), style);
}
