// File handling shared by the photometric readers and writers; not exported.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

#include "fileio.h"
#include "lidinternal.h"
#include "lidrecord.h"

namespace photo {

// Where to open a photometric file named `name`: '\\' becomes '/'; an
// absolute name is taken as it is, a relative one is looked up along
// `paths` (then the process-wide photometric paths) and, when `beside` is
// not empty, in that directory (the directory of the file that named it).
// Only regular files count. Empty when nothing is found; `folder`, when
// given, then gets the first place where a folder of that name stands.
std::string findPhotometricFile(const char *name, const pathList *paths,
                                const std::string &beside = std::string(),
                                std::string *folder = nullptr);
// The path of the regular file open on `f`, or empty (standard streams, pipes).
std::string streamPath(FILE *f);
// The directory of the file open on `f`, or empty (standard streams, pipes).
std::string streamDirectory(FILE *f);
// Opens a found file for reading with fileOpen; null when it cannot be opened.
FILE *openForReading(const std::string &path);

// The whole text of the last photometric error, before the slot cut it.
std::string photoErrorWhole();
// A parse error of a photometric text at the stream's position: the
// specific text with the line it stands on and, when a number could not be
// read there, why; recorded as message 19791 both as the photometric error
// and as the pending error (which then holds no reason without its file).
void recordParseError(FILE *f, const std::string &specific);
// The failure of reading the photometric file `name`, told alike by the
// photometric error and the pending error: the reader's reason, with the
// system's (`systemError`, an errno) when it gave one, after the file's
// name unless the reason names it already.
void recordFileFailure(const char *name, int systemError);

// Reads a photometric file by name (the standard input for no name) with
// `readStream`, and names the lid after the file. A name that is not found
// calls `notFound`, a file that cannot be opened (or a folder) `notOpened`
// (with the path); both record why, and the lid is freed. Every failure is
// told with the file's name (recordFileFailure). 1 or 0.
template <typename ReadStream, typename NotFound, typename NotOpened>
int readPhotometricFile(lid *l, const char *name, const pathList *paths, ReadStream readStream,
                        NotFound notFound, NotOpened notOpened) {
  std::string path;
  if (name && *name) {
    std::string folder;
    path = findPhotometricFile(name, paths, std::string(), &folder);
    if (path.empty()) {
      const int reason = folder.empty() ? 0 : EISDIR;
      errno = reason;  // not a system error unless a folder stands there
      if (folder.empty()) notFound(name);
      else notOpened(folder.c_str());
      recordFileFailure(name, reason);
      lidFree(l);
      return 0;
    }
  }
  errno = 0;
  FILE *f = fileOpen(path.empty() ? nullptr : path.c_str(), "r");
  if (!f) {
    const int reason = errno;
    notOpened(path.c_str());
    recordFileFailure(path.empty() ? nullptr : name, reason);
    lidFree(l);
    return 0;
  }
  int ok = readStream(l, f);
  fileClose(f);
  if (!ok) recordFileFailure(path.empty() ? nullptr : name, 0);
  if (ok && name && *name) lidSetFileName(l, name);
  return ok;
}

// Closes a file of fileOpen after writing: 1 when everything reached it,
// else 0 with message 5009 (the name, or "the standard output").
int closeAfterWriting(FILE *f, const char *name);
// Writes a lid to the file `name` (the standard output for no name) with the
// format's `writeStream`, the file opened by fileOpen in `mode`. A file that
// cannot be opened sets message `openMessage` and photometry error
// `openError` with the name; after a failed write the target keeps its old
// contents. 1 or 0.
int writePhotometricFile(const lid *l, const char *name, const char *mode,
                         int (*writeStream)(const lid *l, FILE *f), int openMessage, int openError);

// A stream that can be read again from a given position: the stream itself
// when it can seek, else a temporary copy of what is left of it.
class SeekableStream {
 public:
  explicit SeekableStream(FILE *f);
  ~SeekableStream();
  SeekableStream(const SeekableStream &) = delete;
  SeekableStream &operator=(const SeekableStream &) = delete;
  FILE *get() const { return file_; }

 private:
  FILE *file_;
  bool copy_ = false;
};

// Numbers of the IES and TM14 text files: commas and white space are skipped;
// a number begins with a digit, "." or "-".
class NumberReader {
 public:
  explicit NumberReader(FILE *f);
  // False at the end of the stream (value -1, message 19792) or on a bad number (19793).
  bool readInt(int &value);
  // False at the end of the stream (value -1, message 19792) or on a bad number (19794).
  bool readFloat(float &value);

 private:
  int skipSeparators();
  bool fail(int message);
  FILE *file_;
};

}  // namespace photo

namespace photo {

// Writes values as " %.2f" items, starting a new line before an item that
// would bring the line past `width` characters, and ends the list with a newline.
void writeValueList(FILE *f, const float *values, int count, std::size_t width);
// Stores a copy of a text (null for null); false when memory runs out.
bool copyText(char **dst, const char *src);

// lidReadAnyFile that also looks for a relative name in `beside` (the
// directory of the file that named it).
int readAnyFile(lid *l, const char *name, const pathList *paths, const std::string &beside);

}  // namespace photo
