// Defaults files: the key/value form read from and written to a named file
// or the standard streams.
#include <cerrno>
#include <string>

#include "defaults.h"
#include "defaults_private.h"
#include "fileio.h"
#include "qvmessage.h"
#include "solnames.h"

// Opens the file or standard stream that a name stands for, hands it to the ASCII reader, checker
// or writer, and closes what it opened unless that is a standard stream. A failed open sets
// message 6434 and gives -1 when reading or checking, 0 when writing. The reading path also holds
// a folder scope on the name until it returns.
int defaultsReadFile(const char *name) {
  const SolListFolderScope lists(name);
  FILE *stream = fileOpen(name, "r");
  if (!stream) {
    messageSetLastError("qvmsg", 6434, name ? name : "");
    return -1;
  }
  int version = defaultsReadAscii(stream, 0, 1);
  if (stream != stdin) fileClose(stream);
  return version;
}

int defaultsCheckFile(const char *name) {
  FILE *stream = fileOpen(name, "r");
  if (!stream) {
    messageSetLastError("qvmsg", 6434, name ? name : "");
    return -1;
  }
  int version = defaultsCheckAscii(stream);
  if (stream != stdin) fileClose(stream);
  return version;
}

int defaultsWriteFile(const char *name) {
  FILE *stream = fileOpen(name, "w");
  if (!stream) {
    messageSetLastError("qvmsg", 6434, name ? name : "");
    return 0;
  }
  bool standardOutput = stream == stdout;
  std::string shownName = standardOutput ? messageFormat("qvmsg", 5010) : name;
  bool written = defaultsWriteAscii(stream) != 0;
  // Standard output stays open, so the flush is what shows a late write error; for a named file
  // the close does that.
  if (standardOutput) {
    written = std::fflush(stream) == 0 && written;
  } else if (!written) {
    int reason = errno;  // the write's, not the clean-up's
    fileDiscard(stream);
    errno = reason;
  } else {
    written = fileClose(stream) == 0;
  }
  if (!written) {
    messageSetLastError("qvmsg", 5009, shownName.c_str());
    return 0;
  }
  return 1;
}
