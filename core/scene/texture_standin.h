// Stand-in for the texture records of the rendering library until they are
// merged: only what the scene database calls, under the same names (exported
// so that tests can build texture tables). Removed when the real ones land.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "named_table.h"
#include "qvapi.h"
#include "scenetypes.h"

// base has to stay the first member, since texture_standin.cpp casts between namedRecord and
// texture pointers.
typedef struct texture {
  namedRecord base;
  uint16_t flags;  // 0x1 size set, 0x4000 copied, 0x8000 write mark
  float width, height;
  // Raised and lowered by textureRetain and textureRelease. It stops at zero, frees nothing there
  // and is not carried over by the copy functions.
  int32_t useCount;
  int32_t enabledUseCount;
} texture;

// Needs textureTableInit before use; textureTableReadAscii makes that call itself.
typedef struct textureTable {
  namedTable core;
} textureTable;

typedef struct textureOrientation {
  uint16_t flags;
  vec3 points[3];
} textureOrientation;

typedef struct texOrientHash {
  // Null until the first set, then an owned C++ map from polygon address to orientation, held as
  // void so that this header need not name it. Copying the struct shares the map, so just one copy
  // may be freed.
  void *entries;
} texOrientHash;

QV_EXTERN_C_BEGIN

QV_API void textureRetain(texture *t);
QV_API void textureRelease(texture *t);
QV_API void textureAddEnabledUse(texture *t);
QV_API void textureRemoveEnabledUse(texture *t);

QV_API void textureTableInit(textureTable *table);
QV_API void textureTableFree(textureTable *table);
QV_API unsigned textureTableMemoryUsed(textureTable *table);
QV_API int textureTableCount(textureTable *table);
QV_API texture *textureTableFind(textureTable *table, const char *name);
QV_API texture *textureTableGet(textureTable *table, int i);
QV_API int16_t textureTableIndexOf(textureTable *table, texture *t);
QV_API texture *textureCopyToTable(texture *t, textureTable *table);
QV_API texture *textureCopyToModel(model *m, texture *t, int copyFlags);
QV_API int textureTableCopyToModel(model *m, textureTable *table, int copyFlags);
QV_API void textureTableClearMarks(textureTable *table, int copyFlags);
QV_API void textureTableWriteHeaderAscii(FILE *f);
QV_API void textureWriteAscii(FILE *f, texture *t, const char *prefix);
QV_API int textureTableWriteAscii(FILE *f, textureTable *table, int all);
QV_API int textureTableReadAscii(FILE *f, textureTable *table);

QV_API void texOrientHashInit(texOrientHash *hash);
QV_API void texOrientHashFree(texOrientHash *hash);
QV_API unsigned texOrientHashMemoryUsed(texOrientHash *hash);
// The pointer leads into the map and stays valid while other entries are added, up to the removal
// or move of this one or the freeing of the hash.
QV_API textureOrientation *texOrientHashFind(texOrientHash *hash, const polygon *p);
QV_API void texOrientHashSet(texOrientHash *hash, const polygon *p, const textureOrientation *o);
QV_API void texOrientHashRemove(texOrientHash *hash, const polygon *p);
// Needed when a polygon changes address, as the address is the key. Returns 1 only if an
// orientation now sits under to; a null to just drops it.
QV_API int texOrientHashMove(texOrientHash *hash, const polygon *from, const polygon *to);
QV_API void texOrientSetForPolygon(textureOrientation *o, const polygon *p, uint16_t flags,
                            const vec3 *a, const vec3 *b, const vec3 *c);
QV_API void texOrientGet(const textureOrientation *o, uint16_t *flags, vec3 *a, vec3 *b, vec3 *c);
QV_API int texOrientWriteAscii(FILE *f, texOrientHash *hash, polygon *p, const char *indent);
QV_API int texOrientReadAscii(FILE *f, texOrientHash *hash, textureOrientation *o);

QV_EXTERN_C_END
