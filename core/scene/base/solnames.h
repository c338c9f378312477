// The file names and search lists a solution keeps: the solution files to
// read and write, the photometric and texture search lists.
#pragma once

#include "pathlist.h"
#include "qvapi.h"

QV_EXTERN_C_BEGIN

// The name of the solution file to read / write (a copy; null for none).
// The names are kept whole, whatever their length.
QV_API void solSetReadName(const char *name);
QV_API const char *solGetReadName(void);
QV_API void solSetWriteName(const char *name);
QV_API const char *solGetWriteName(void);
// The solution's search lists for photometric files and textures, owned by
// the solution (empty until set; null only when memory ran out).
QV_API pathList *solGetLidPathList(void);
QV_API pathList *solGetTexturePathList(void);
// Replace the contents of the solution's list by a copy of the given one;
// the caller keeps its list. Null changes nothing.
QV_API void solSetLidPathList(const pathList *list);
QV_API void solSetTexturePathList(const pathList *list);

// The folder that the relative folders of a list text (lidPathList and
// texturePathList of a defaults section or file) are read from: the
// file's own while it is read, so that a model finds its folders from
// wherever it is opened. Null or "": the current folder.
QV_API void solSetListFolder(const char *folder);
QV_API const char *solGetListFolder(void);

QV_EXTERN_C_END

#include <string>

// Sets the list folder to that of the named file (none for a standard
// stream's name) while in scope, and puts back the one it found.
class QV_API SolListFolderScope {
 public:
  explicit SolListFolderScope(const char *fileName);
  ~SolListFolderScope();
  SolListFolderScope(const SolListFolderScope &) = delete;
  SolListFolderScope &operator=(const SolListFolderScope &) = delete;

 private:
  std::string previous_;
};

// Creates the solution's two search-path lists anew, empty (photometric
// first); solInit calls it before the processing defaults fill them.
void solPathListsBegin();
// Destroys both lists; the getters make empty ones again when asked.
void solPathListsEnd();
