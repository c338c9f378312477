// Search-path lists: ordered, normalised absolute directories along which
// texture images and photometric files are found; and the process-wide
// path sets of both kinds, built from KIV_TEXTURE_PATH, KIV_IES_PATH and
// the registry when the library loads.
//
// Entries are normalised by pathNormalize: "/" separators, no trailing
// separator (except a drive root "C:/"), no "//", "/./" or resolvable
// "/../". Strings a function hands over (pathListToString, pathJoin and
// pathListFindFile with a null buffer) come from malloc: free them.
#pragma once

#include <string>
#include <vector>

#include "qvapi.h"

typedef struct pathList {
  unsigned count;     // entries in use
  unsigned capacity;  // slots in `entries`, at least 4
  char **entries;     // heap strings owned by the list; unused slots are null
  unsigned longest;   // length of the longest entry, 0 when not computed yet
} pathList;

// Path kinds.
enum { PATH_KIND_TEXTURE = 1, PATH_KIND_PHOTOMETRIC = 2 };
// Sources of the path sets.
enum {
  PATH_SOURCE_MERGED = 0,       // environment, then machine, then user; each directory once
  PATH_SOURCE_USER = 1,         // the current user's registry list
  PATH_SOURCE_MACHINE = 2,      // the machine's registry list
  PATH_SOURCE_ENVIRONMENT = 3,  // KIV_TEXTURE_PATH or KIV_IES_PATH
};

// The pieces of a ";"-separated list, empty ones left out; ';' is only
// found on character boundaries. A C++ function: it returns a vector.
QV_API std::vector<std::string> pathListSplit(const char *text);

QV_EXTERN_C_BEGIN

// A new list from a ";"-separated text (null is empty); relative pieces are
// taken from the current directory. Null only when out of memory.
QV_API pathList *pathListCreate(const char *text);
// pathListCreate with relative pieces taken from `folder` (itself taken
// from the current directory when relative; null or "": the current directory).
QV_API pathList *pathListCreateIn(const char *text, const char *folder);
// Frees the list and its strings; null is ignored.
QV_API void pathListDestroy(pathList *list);
// Makes the destination a copy of the source; nothing happens for null or
// equal lists or when out of memory.
QV_API void pathListCopy(pathList *destination, const pathList *source);
// The number of entries (0 for null).
QV_API unsigned pathListGetCount(const pathList *list);
// Entry `index`, or null for a null list or an index not below the count.
QV_API const char *pathListGetEntry(const pathList *list, unsigned index);
// Index of the first entry equal to the directory ('/' and '\\' alike,
// trailing separators ignored, case-sensitive), or -1 (also for a directory
// that is not absolute).
QV_API int pathListFind(const pathList *list, const char *directory);
// Inserts the normalised directory at index (0 to count); 1, or 0 for a
// null list, a relative directory, a bad index, a directory already listed,
// or no memory.
QV_API int pathListInsert(pathList *list, unsigned index, const char *directory);
// Removes entry `index` (ignored when out of range); may halve the capacity.
QV_API void pathListRemove(pathList *list, unsigned index);
// Exchanges two entries when both indices are below the count.
QV_API void pathListSwap(pathList *list, unsigned i, unsigned j);
// Rebuilds `first` as second's entries, then first's other entries in order.
QV_API void pathListMerge(pathList *first, const pathList *second);
// The entries joined with ";" in a heap string; null for a null list or no memory.
QV_API char *pathListToString(const pathList *list);
// The entry holding a regular file `name`, else the same search in the
// merged path set of `kind` (0: no second search); an absolute name is
// returned itself when it names a regular file. Null when not found.
QV_API const char *pathListFindDir(const pathList *list, const char *name, int kind);
// pathJoin of pathListFindDir's directory and the name: the file's full
// normalised path (an absolute name whether or not it exists); null when a
// relative name is found nowhere.
QV_API char *pathListFindFile(const pathList *list, const char *name, char *buffer, int kind);
// Directory "/" name normalised (for a relative name and an absolute
// directory), or the absolute name normalised; null otherwise. Written into
// the buffer, which the caller sizes (strlen(directory) + strlen(name) + 2
// bytes suffice), or into a heap string for a null buffer.
QV_API char *pathJoin(const char *directory, const char *name, char *buffer);
// Normalises the path in place and returns it.
QV_API char *pathNormalize(char *path);
// 1 for a path starting with '/', '\\' or a letter and ':'; 0 otherwise and for null.
QV_API int pathIsAbsolute(const char *path);
// A file found along a ";"-separated text (null: "."), then as the name
// itself; the joined name in a process-wide buffer valid until the next
// call, or null. An absolute name is only tested itself.
QV_API const char *pathFindFile(const char *pathText, const char *name);

// The library's list of a kind and source 1 to 3 (null for an unknown kind
// or source), or the kind's merged list for source 0 (built on request; an
// empty list for an unknown kind). The library owns it: never destroy it.
QV_API pathList *pathSetGet(int kind, int source);
// Copies the list into the library's list of that kind and source and drops
// the kind's merged list; 1 (an unknown kind or source changes nothing);
// 0 for source 0.
QV_API int pathSetSet(int kind, int source, const pathList *list);
// Builds the six lists again from the environment and the registry files,
// as at load (the registry is read again; the old lists are dropped
// without being written).
QV_API void pathSetReload(void);

QV_EXTERN_C_END

// The text with each %NAME% of a set environment variable replaced by its
// value; other references stay as written.
QV_API std::string pathExpandEnvironment(const char *text);

// The path made absolute from the current directory and normalised; "" for
// null or "", or when the current directory cannot be known.
QV_API std::string pathAbsolute(const char *path);
// The path as seen from `folder` ("../maps/a.bmp", "." for the folder
// itself), both taken from the current directory; the whole path when the
// two share no folder below the root.
QV_API std::string pathRelativeTo(const char *path, const char *folder);
