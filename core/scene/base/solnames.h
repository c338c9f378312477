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

QV_EXTERN_C_END

// Creates the solution's two search-path lists anew, empty (photometric
// first); solInit calls it before the processing defaults fill them.
void solPathListsBegin();
// Destroys both lists; the getters make empty ones again when asked.
void solPathListsEnd();
