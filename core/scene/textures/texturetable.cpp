// The texture table: the shared named-table core with texture records.
#include "texturetable.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "texturering.h"

namespace {

// The cast needs the base record to stay the first member of texture; a null record comes out as a
// null texture, which the callers pass on.
texture *asTexture(namedRecord *r) { return reinterpret_cast<texture *>(r); }

// Everything a texture owns besides its name.
void releaseContents(texture *t) {
  textureUnloadGL(t);
  textureReleaseImage(t);
  textureImageFree(&t->image);
  std::free(t->path);
  // Nulled after freeing, so that releasing the same texture again frees nothing twice.
  t->path = nullptr;
  std::free(t->pixels);
  t->pixels = nullptr;
}

}  // namespace

void textureTableInit(textureTable *table) {
  namedTableInit(&table->named, sizeof(texture), 32, "T%08x");
}

void textureTableFree(textureTable *table) {
  // Contents first: the walk needs the ring that namedTableFree then gives up.
  textureTableForEach(table, releaseContents);
  namedTableFree(&table->named);
}

texture *textureTableFind(textureTable *table, const char *name) {
  return asTexture(namedTableFind(&table->named, name));
}

texture *textureTableFindOrAdd(textureTable *table, const char *name) {
  int created = 0;
  texture *t = asTexture(namedTableAdd(&table->named, name, &created));
  // An existing texture is returned as it is, so the defaults below cannot wipe its settings.
  if (!t || !created) return t;
  // The core hands out a zeroed record; only the non-zero defaults are set.
  t->size[0] = t->size[1] = -1.0f;
  t->minFilter = t->magFilter = -1;
  t->loadedMinFilter = t->loadedMagFilter = -1;
  textureImageInit(&t->image, nullptr);
  return t;
}

int textureTableDelete(textureTable *table, texture *t) {
  // A texture still in use stays: its materials hold a pointer to the record.
  if (!t || std::strcmp(t->base.name, "0") == 0 || t->uses > 0) return 0;
  textureTableFreeTexture(table, t);
  return 1;
}

int textureTableDeleteAndSort(textureTable *table, texture *t) {
  int result = textureTableDelete(table, t);
  textureTableSort(table);
  return result;
}

void textureTablePurgeUnused(textureTable *table) {
  // Gathered first and deleted afterwards: the walk ends on meeting the head it began with, and
  // that record may itself be unused.
  std::vector<texture *> unused;
  textureTableForEach(table, [&](texture *t) {
    if (t->uses < 1) unused.push_back(t);
  });
  // textureTableDelete checks again, so a texture named "0" stays even with no uses.
  for (texture *t : unused) textureTableDelete(table, t);
  textureTableSort(table);
}

void textureTableFreeTexture(textureTable *table, texture *t) {
  if (!t) return;
  // The contents go while the record is still in the table; after the removal t must not be used.
  releaseContents(t);
  namedTableRemove(&table->named, &t->base);
}

int textureTableCount(textureTable *table) { return namedTableCount(&table->named); }

texture *textureTableGet(textureTable *table, int i) {
  return asTexture(namedTableGet(&table->named, i));
}

int textureTableIndexOf(textureTable *table, texture *t) {
  return t ? namedTableIndexOf(&table->named, &t->base) : -1;
}

void textureTableSort(textureTable *table) { namedTableSort(&table->named); }

void textureTableClearMarks(textureTable *table, int flags) {
  if (!(flags & TEXTURE_COPY_OVERWRITE)) return;
  textureTableForEach(table, [](texture *t) { t->flags &= ~TEXTURE_COPIED; });
}

size_t textureTableMemoryUsed(textureTable *table) {
  size_t bytes = sizeof *table + namedTableMemSize(&table->named);
  textureTableForEach(table, [&](texture *t) {
    bytes += textureImageMemoryUsed(&t->image) + std::strlen(t->base.name) + 1;
    // Four bytes per pixel, multiplied as size_t so that a large image does not overflow int: 64 x
    // 32 pixels add 8192 bytes.
    if (t->pixels) bytes += 4 * static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
  });
  return bytes;
}
