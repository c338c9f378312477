// Stand-in for the texture records of the rendering library until they are
// merged: only what the scene database calls, with the same names, kept
// inside the library (nothing exported). Removed when the real ones land.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geomtypes.h"
#include "named_table.h"
#include "scenetypes.h"

typedef struct texture {
  namedRecord base;
  uint16_t flags;  // 0x1 size set, 0x4000 copied, 0x8000 write mark
  float width, height;
  int32_t useCount;
  int32_t enabledUseCount;
} texture;

typedef struct textureTable {
  namedTable core;
} textureTable;

typedef struct textureOrientation {
  uint16_t flags;
  vec3 points[3];
} textureOrientation;

typedef struct texOrientHash {
  void *entries;
} texOrientHash;

void textureRetain(texture *t);
void textureRelease(texture *t);
void textureAddEnabledUse(texture *t);
void textureRemoveEnabledUse(texture *t);

void textureTableInit(textureTable *table);
void textureTableFree(textureTable *table);
unsigned textureTableMemoryUsed(textureTable *table);
int textureTableCount(textureTable *table);
texture *textureTableFind(textureTable *table, const char *name);
texture *textureTableGet(textureTable *table, int i);
int16_t textureTableIndexOf(textureTable *table, texture *t);
texture *textureCopyToTable(texture *t, textureTable *table);
texture *textureCopyToModel(model *m, texture *t, int copyFlags);
int textureTableCopyToModel(model *m, textureTable *table, int copyFlags);
void textureTableClearMarks(textureTable *table, int copyFlags);
void textureTableWriteHeaderAscii(FILE *f);
void textureWriteAscii(FILE *f, texture *t, const char *prefix);
int textureTableWriteAscii(FILE *f, textureTable *table, int all);
int textureTableReadAscii(FILE *f, textureTable *table);

void texOrientHashInit(texOrientHash *hash);
void texOrientHashFree(texOrientHash *hash);
unsigned texOrientHashMemoryUsed(texOrientHash *hash);
textureOrientation *texOrientHashFind(texOrientHash *hash, const polygon *p);
void texOrientHashSet(texOrientHash *hash, const polygon *p, const textureOrientation *o);
void texOrientHashRemove(texOrientHash *hash, const polygon *p);
int texOrientHashMove(texOrientHash *hash, const polygon *from, const polygon *to);
void texOrientSetForPolygon(textureOrientation *o, const polygon *p, uint16_t flags,
                            const vec3 *a, const vec3 *b, const vec3 *c);
void texOrientGet(const textureOrientation *o, uint16_t *flags, vec3 *a, vec3 *b, vec3 *c);
int texOrientWriteAscii(FILE *f, texOrientHash *hash, polygon *p, const char *indent);
int texOrientReadAscii(FILE *f, texOrientHash *hash, textureOrientation *o);
