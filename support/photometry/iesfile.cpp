// IES files by name and by stream, and their recognition.
#include <cerrno>
#include <cstring>
#include <string>

#include "fileio.h"
#include "iesinternal.h"
#include "lidinternal.h"
#include "photoerror.h"
#include "photofile.h"
#include "qvmessage.h"
#include "tiltnotice.h"

using namespace photo;

namespace {

// Frees an iesData on scope exit.
class IesHolder {
 public:
  IesHolder() { iesDataInit(&value_); }
  ~IesHolder() { iesDataFree(&value_); }
  // Copying is disabled because two holders would free the same arrays.
  IesHolder(const IesHolder &) = delete;
  IesHolder &operator=(const IesHolder &) = delete;
  iesData *get() { return &value_; }

 private:
  iesData value_;
};

}  // namespace

// l must already be initialised, because both the conversion and the failure path free it. Its
// former contents are lost even when reading fails; iesReplaceFromStream keeps them.
int iesReadStream(lid *l, FILE *f, const pathList *paths) {
  IesHolder data;
  if (!iesParse(data.get(), f, paths) || !iesToLid(data.get(), l)) {
    lidFree(l);
    return 0;
  }
  tellTiltNotApplied(data.get(), f);
  return 1;
}

int iesReadFile(lid *l, const char *name, const pathList *paths) {
  return readPhotometricFile(
      l, name, paths, [paths](lid *read, FILE *f) { return iesReadStream(read, f, paths); },
      [](const char *missing) {
        messageSetLastError("qvmsg", 19816, missing);
        photoSetError(19817, missing);
      },
      [](const char *path) {
        messageSetLastError("qvmsg", 19818, path);
        photoSetError(19682, path);
      });
}

// Reads into a separate lid and swaps only on success, so l is unchanged when the read fails.
int iesReplaceFromStream(lid *l, FILE *f, const pathList *paths) {
  LidHolder read;
  if (!iesReadStream(read.get(), f, paths)) return 0;
  lidSwap(l, read.get());
  return 1;
}

int iesReplaceFromFile(lid *l, const char *name, const pathList *paths) {
  LidHolder read;
  if (!iesReadFile(read.get(), name, paths)) return 0;
  lidSwap(l, read.get());
  return 1;
}

int iesWriteStream(const lid *l, FILE *f) {
  IesHolder data;
  return iesFromLid(l, data.get()) && iesWrite(data.get(), f);
}

int iesWriteFile(const lid *l, const char *name) {
  return writePhotometricFile(l, name, "w", iesWriteStream, 19819, 19682);
}

// IESNA91 counts only at the start of the first line, while TILT= counts on any line, so a file
// with another first line is scanned until a TILT= line or its end.
int iesIsFile(FILE *f) {
  long position = std::ftell(f);
  std::string line;
  int found = 0;
  for (bool first = true; !found && fileReadWholeLine(f, line); first = false)
    found = (first && line.compare(0, 7, "IESNA91") == 0) || line.compare(0, 5, "TILT=") == 0;
  // The scan may have run to the end of the stream; clearing that state and seeking back lets the
  // caller read from where it stood.
  std::clearerr(f);
  if (position >= 0) std::fseek(f, position, SEEK_SET);
  return found;
}
