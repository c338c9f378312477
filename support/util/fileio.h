// Files and path names. Text files are written and read with "C" numbers:
// while any file opened with fileOpen is open, the numeric locale is "C".
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Opens a file like fopen and switches numbers to the "C" locale until the
// last open file is closed; null on failure (nothing changes), a folder
// refused with errno EISDIR. A null, empty or "\n" name is the standard
// input (read modes) or output. A file opened for writing ("w" modes) is
// written under a temporary name beside it and replaces the target only
// when fileClose succeeds.
QV_API FILE *fileOpen(const char *name, const char *mode);
// Called on the thread that opened it once fileOpen has a file open for
// writing, with the name it was given: a program that tells the user a file
// is being written tells it once the file exists (under its temporary
// name, when it has one). Set per thread; null: none.
typedef void (*fileWriteOpenedFn)(const char *name);
QV_API void fileSetWriteOpened(fileWriteOpenedFn observer);
// Closes a file of fileOpen (or any other file) and restores the locale when
// no file of fileOpen stays open; returns fclose's result, EOF when a write
// failed (the target is then left as it was).
QV_API int fileClose(FILE *file);
// Closes a file of fileOpen after a failed write: a temporary file is removed
// and the target keeps its old contents. Returns 0.
QV_API int fileDiscard(FILE *file);
// The temporary name a file of fileOpen is being written under, or null when
// it is written in place. The text lives until the file is closed.
QV_API const char *fileTemporaryName(FILE *file);
// Lets fileClose put a file written under a temporary name at `name`
// instead of the name it was opened with (a partial result kept aside);
// 1, or 0 when the file is written in place.
QV_API int fileSetTarget(FILE *file, const char *name);

// Path helpers. Each returns a process-wide buffer that the next call of any
// of them overwrites (null for a null path). '\\', '/' and ':' separate names.
QV_API const char *pathStripExtension(const char *path);    // cut at the last dot of the last name
QV_API const char *pathGetExtension(const char *path);      // after the last dot of the last name, or ""
QV_API const char *pathAddExtension(const char *path, const char *ext);      // path "." ext
QV_API const char *pathReplaceExtension(const char *path, const char *ext);  // stripped, then "." ext
QV_API const char *pathGetFileName(const char *path);       // after the last '\\', '/' or ':'
QV_API const char *pathGetDirectory(const char *path);      // before it, "d:" or "."

// Reads a line without its line end; null at the end of the file or on error.
QV_API char *fileReadLine(char *buffer, int size, FILE *file);
// fileReadLine with leading and trailing white space removed.
QV_API char *fileReadLineTrimmed(char *buffer, int size, FILE *file);
// Writes one line feed.
QV_API int fileWriteNewline(FILE *file);
// In place: white space removed from the end (by characters) or the start.
QV_API char *stringTrimTrailing(char *text);
QV_API char *stringTrimLeading(char *text);
// Length in bytes of the character at p when it is a digit, letter, or
// either; 0 otherwise (and at the terminator).
QV_API int mbIsDigit(const char *p);
QV_API int mbIsAlpha(const char *p);
QV_API int mbIsAlnum(const char *p);

QV_EXTERN_C_END

// Reads a whole line, whatever its length, without its line end; false at
// the end of the file.
QV_API bool fileReadWholeLine(FILE *file, std::string &line);
// Removes the temporary files that fileOpen began beside `target` in a
// process that is gone (killed while it wrote): its id is in the name, and
// the file is no longer locked. The file `kept` (when given: one that is
// read, a partial image to continue from) stays. The names removed.
QV_API std::vector<std::string> fileRemoveStaleTemporaries(const char *target, const char *kept = nullptr);
// Removes the regular file `file` that the process `owner` made, once that
// process is gone and no process holds the file locked (as fileOpen's
// temporary files are while written); true when it was removed.
QV_API bool fileRemoveOrphan(const std::string &file, long owner);
// A name from a file turned into a Linux path: '\\' becomes '/'.
QV_API std::string pathToNative(const std::string &name);
