// Reading a distribution from a file of any supported format.
#include "lidformat.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "fileio.h"
#include "ies.h"
#include "lidinternal.h"
#include "photoerror.h"
#include "photofile.h"
#include "qvli.h"
#include "qvmessage.h"
#include "tm14.h"

using namespace photo;

namespace {

// "CIEF=" files are recognised but cannot be read.
bool isCieFile(FILE *f) {
  // Peeks at five bytes and goes back, so the next format test sees the same start. A file shorter
  // than that sets the end-of-file flag, which is cleared here.
  long position = std::ftell(f);
  char head[5];
  bool found = std::fread(head, 1, sizeof head, f) == sizeof head && std::memcmp(head, "CIEF=", 5) == 0;
  std::clearerr(f);
  if (position >= 0) std::fseek(f, position, SEEK_SET);
  return found;
}

}  // namespace

namespace photo {

// A null or empty name, or a lone newline, leaves path empty. From then on an empty path stands
// for standard input: no name is reported on failure and none is stored on success.
int readAnyFile(lid *l, const char *name, const pathList *paths, const std::string &beside) {
  std::string path;
  if (name && *name && std::strcmp(name, "\n") != 0) {
    std::string folder;
    path = findPhotometricFile(name, paths, beside, &folder);
    if (path.empty()) {
      // A folder of that name is no missing file: it cannot be opened.
      if (folder.empty()) photoSetError(19681, name);
      else photoSetError(19682, folder.c_str());
      recordFileFailure(name, folder.empty() ? 0 : EISDIR);
      lidFree(l);
      return 0;
    }
  }
  // Cleared so that an old error is not taken for the reason of a failed open; the value is saved
  // before the error calls, which could change it.
  errno = 0;
  FILE *f = fileOpen(path.empty() ? nullptr : path.c_str(), "r");
  if (!f) {
    const int reason = errno;
    photoSetError(19682, path.c_str());
    recordFileFailure(path.empty() ? nullptr : name, reason);
    lidFree(l);
    return 0;
  }
  int ok = lidReadAnyStream(l, f, paths);
  fileClose(f);
  if (!ok) recordFileFailure(path.empty() ? nullptr : name, 0);
  // Set after reading, because making the lid releases any earlier name. It keeps the name as
  // passed in, not the path found.
  if (ok && !path.empty()) lidSetFileName(l, name);
  return ok;
}

}  // namespace photo

// The first test that matches picks the reader, so the order of the tests decides for content that
// more than one would accept. All of them must use the seekable stream, not f, which may be unable
// to rewind.
int lidReadAnyStream(lid *l, FILE *f, const pathList *paths) {
  SeekableStream stream(f);
  FILE *in = stream.get();
  if (cibseIsFile(in)) return cibseReadStream(l, in);
  if (isCieFile(in)) {
    errno = 0;  // not a system error
    messageSetLastError("qvmsg", 19685);
    photoSetError(19685);
    lidFree(l);
    return 0;
  }
  if (qvliIsFile(in)) return qvliReadStream(l, in);
  if (iesIsFile(in)) return iesReadStream(l, in, paths);
  errno = 0;  // not a system error
  messageSetLastError("qvmsg", 19680);
  photoSetError(19680);
  lidFree(l);
  return 0;
}

int lidReadAnyFile(lid *l, const char *name, const pathList *paths) {
  return readAnyFile(l, name, paths, std::string());
}

char *lidFindFile(const char *name, const pathList *paths, const char *beside) {
  const std::string path = findPhotometricFile(name, paths, beside ? beside : "");
  return path.empty() ? nullptr : strdup(path.c_str());
}

int lidReplaceFromAnyStream(lid *l, FILE *f, const pathList *paths) {
  LidHolder read;
  if (!lidReadAnyStream(read.get(), f, paths)) return 0;
  lidSwap(l, read.get());
  return 1;
}

// A missing file empties only the temporary, so l keeps its contents.
int lidReplaceFromAnyFile(lid *l, const char *name, const pathList *paths) {
  LidHolder read;
  if (!lidReadAnyFile(read.get(), name, paths)) return 0;
  lidSwap(l, read.get());
  return 1;
}
