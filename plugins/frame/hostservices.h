// What a plug-in needs of its host application: message boxes, profile
// values, the wait cursor, the status bar, modal dialogs and the open-file
// dialog. The host installs its services once; the plug-ins reach them
// through qvHost(). Without a host a quiet stand-in answers: message boxes
// say OK, profile reads give their defaults, dialogs are cancelled.
#pragma once

#include "cstring.h"
#include "qvapi.h"

// Dialog and message-box results, and the help button.
enum { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7, IDHELP = 9 };
// Flags of the save-file prompt: no read-only check box.
enum { OFN_HIDEREADONLY = 0x4 };
// Message-box styles (the buttons and the icon).
enum { MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_YESNO = 0x4, MB_ICONERROR = 0x10, MB_ICONWARNING = 0x30,
       MB_ICONINFORMATION = 0x40 };

class QvDialogModel;

class QV_API QvHostServices {
 public:
  virtual ~QvHostServices();
  // Shows the text over the main window; the button pressed (IDOK, ...).
  virtual int MessageBox(const char *text, unsigned style) = 0;
  virtual int GetProfileInt(const char *section, const char *entry, int defaultValue) = 0;
  virtual CString GetProfileString(const char *section, const char *entry,
                                   const char *defaultValue) = 0;
  virtual bool WriteProfileInt(const char *section, const char *entry, int value) = 0;
  virtual bool WriteProfileString(const char *section, const char *entry, const char *value) = 0;
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
  virtual void SetStatusText(const char *text) = 0;
  // Runs the dialog modally (see dialogmodel.h); the value it ended with.
  virtual int RunModal(QvDialogModel &dialog) = 0;
  // Asks for an existing file; filter as "label|pattern|...||". True with
  // the chosen path.
  virtual bool PromptFileOpen(const char *filter, CString &path) = 0;
  // Asks for a file to write, starting from `path`; a name typed without an
  // extension gets `defaultExtension`; flags OFN_*. True with the chosen path.
  virtual bool PromptFileSave(const char *, const char *, unsigned, CString &) { return false; }
  // Shows the help of a context (a dialog's: kHelpDialogBase + its template id).
  virtual void ShowHelp(unsigned) {}
  // Whether the Escape key is held now; long work polls it to stop. A host
  // without a keyboard never answers yes.
  virtual bool EscapePressed() { return false; }
};

// A host with no user: message boxes say OK (Yes to a question), profile
// reads give their defaults and writes are refused, the cursor and the
// status bar are left alone, dialogs and file prompts are cancelled. It
// answers when no host is installed; hosts that differ in part derive.
class QV_API QvQuietHost : public QvHostServices {
 public:
  int MessageBox(const char *text, unsigned style) override;
  int GetProfileInt(const char *section, const char *entry, int defaultValue) override;
  CString GetProfileString(const char *section, const char *entry, const char *defaultValue) override;
  bool WriteProfileInt(const char *section, const char *entry, int value) override;
  bool WriteProfileString(const char *section, const char *entry, const char *value) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void SetStatusText(const char *text) override;
  int RunModal(QvDialogModel &dialog) override;
  bool PromptFileOpen(const char *filter, CString &path) override;
};

// Installs the host's services (null: the quiet stand-in again).
QV_API void qvSetHostServices(QvHostServices *host);
// The installed services, or the quiet stand-in.
QV_API QvHostServices &qvHost();

// A message box with a ready text.
QV_API int AfxMessageBox(const char *text, unsigned style = MB_OK);
// A message box with string `id` of the current resource module (an empty
// text when the module has none).
QV_API int AfxMessageBox(unsigned id, unsigned style = MB_OK);

// Shows the wait cursor for the life of the object.
class QV_API CWaitCursor {
 public:
  CWaitCursor() { qvHost().BeginWaitCursor(); }
  ~CWaitCursor() { qvHost().EndWaitCursor(); }
  CWaitCursor(const CWaitCursor &) = delete;
  CWaitCursor &operator=(const CWaitCursor &) = delete;
};
