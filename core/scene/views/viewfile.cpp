// View files by name, or on the standard streams for a null name.
#include <string>

#include "fileio.h"
#include "qvmessage.h"
#include "viewfile.h"

int viewWriteFile(const char *name, const view *v) {
  if (!v) return 0;
  FILE *file = fileOpen(name, "w");
  if (!file) {
    messageSetLastError("qvmsg", 6434, name ? name : "");
    return 0;
  }
  bool standard = file == stdout;
  // fileClose flushes (and for a named file commits) what was written; the
  // standard output stays open.
  bool written = viewWriteAscii(file, v) == 1;
  if (written) written = fileClose(file) == 0;
  else fileDiscard(file);
  if (!written) {
    std::string shown = standard ? messageFormat("qvmsg", 5010) : name;
    messageSetLastError("qvmsg", 5009, shown.c_str());
    return 0;
  }
  return 1;
}
