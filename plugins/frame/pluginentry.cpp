#include "pluginentry.h"

#include <cerrno>

#include "hostservices.h"
#include "procparams.h"
#include "qvmessage.h"

void qvPlugInRecordException(const char *file, bool noMemory, const char *what) noexcept {
  try {
    // The reason follows the message as the system's text of errno.
    errno = noMemory ? ENOMEM : 0;
    if (noMemory)
      messageSetLastError("qvplugin", 10, file ? file : "");
    else
      messageSetLastError("qvplugin", 11, file ? file : "", what && *what ? what : "an unexpected failure");
    errno = 0;
  } catch (...) {
    // Not even the record could be made; the caller's result says it failed.
  }
}

void qvPlugInTellException(const char *file, bool noMemory, const char *what) noexcept {
  qvPlugInRecordException(file, noMemory, what);
  qvPlugInTellFailure(messageGetLastError());
}

void qvPlugInTellFailure(const char *text) noexcept {
  try {
    if (text && *text) AfxMessageBox(text, MB_OK | MB_ICONERROR);
  } catch (...) {
  }
}

const char *qvPlugInImporterName(CString &name, HINSTANCE module, unsigned id) noexcept {
  try {
    if (name.IsEmpty()) {
      AfxResourceScope resources(module);
      name.LoadString(id);
    }
  } catch (...) {
    return "";
  }
  return name;
}

void qvPlugInSettings() noexcept {
  try {
    solSetDefaultsOnce();
  } catch (...) {
  }
}
